// network_targets.cpp -- a peer's byte stream through the framed receive: length headers and bodies, whole,
// cut or hostile, sent by a real peer over 127.0.0.1, then every complete message taken out.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/core/engine_frame.h"
#include "engine/core/handle.h"
#include "engine/network/network_inner.h"
#include "platform/backend.h"
#include "platform/window/headless_control.h"
#include "tests/fuzz/fuzz_target.h"

namespace tervalo::fuzz {

namespace {

int g_port = 0;

// Frames until the condition holds, each giving the kernel a moment; bounded by a second of real time (not a
// count of rounds: on a loaded machine an accept can take longer than any fixed count), so a lost event ends
// an input.
template <typename Condition>
bool FramesUntil(Condition condition) {
  timespec start{}, now{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  do {
    if (condition()) return true;
    ProcessFrameEvents();
    usleep(100);
    clock_gettime(CLOCK_MONOTONIC, &now);
  } while ((now.tv_sec - start.tv_sec) * 1000000000LL + (now.tv_nsec - start.tv_nsec) < 1000000000LL);
  return condition();
}

// Drops every connection but the listener: one accepted after its input gave up waiting would otherwise be
// counted against the next input. Dropped at once: a close waits up to a second for a cut body, and the
// peer has nothing more to send.
void DropConnections() {
  for (HandleLink* link = g_NetWorkState.live.head.next; link != &g_NetWorkState.live.tail;) {
    HandleLink* next = link->next;
    int slot = HandleIndexOf(link->handle);
    if (slot != NETWORK_LISTENER_SLOT) DropNetWorkRecord(slot);
    link = next;
  }
}

}  // namespace

// The engine, started once headless, listening on a free port of 127.0.0.1.
void StartNetworkFraming() {
  platform::SetBackend(platform::Backend::Headless);
  platform::SetHeadlessDesktop(640, 480, 32);
  int listener = StartUpEngine() == 0 && StartNetWork() == 0 ? StartListenNetWork(INADDR_LOOPBACK, 0) : -1;
  sockaddr_in address{};
  socklen_t size = sizeof address;
  if (listener < 0 || getsockname(static_cast<int>(GetNetWorkRecord(listener)->socket),
                                  reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    std::fprintf(stderr, "fuzz: the network layer does not listen on 127.0.0.1\n");
    std::exit(1);
  }
  g_port = ntohs(address.sin_port);
}

void RunNetworkFraming(const uint8_t* data, size_t size) {
  const int before = g_NetWorkState.sockets.live_count;
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(g_port));
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      !FramesUntil([&] { return g_NetWorkState.sockets.live_count == before + 1; })) {
    if (fd >= 0) close(fd);
    DropConnections();
    return;
  }
  const int handle = g_NetWorkState.live.head.next->handle;
  if (size > 0) send(fd, data, size, MSG_NOSIGNAL);
  shutdown(fd, SHUT_WR);
  // Until the receive can take nothing more: it refused the stream, the socket is empty, or all that is left
  // is part of a header (which waits in the socket for bytes the peer will never send).
  FramesUntil([&] {
    NetWorkRecord* r = GetNetWorkRecord(handle);
    if (r == nullptr || r->error != 0) return true;
    unsigned long waiting = 0;
    if (platform::ioctlsocket(r->socket, platform::FIONREAD_COMMAND, &waiting) != 0) return true;
    return waiting == 0 || (waiting < 4 && r->pending_receive == 0);
  });
  char buffer[4096];
  for (int guard = 0; guard < 4096 && GetNetWorkDataLength(handle) > 0; ++guard) {
    if (NetWorkRecv(handle, buffer, static_cast<int>(sizeof buffer)) <= 0) break;
  }
  DropConnections();
  close(fd);
}

std::vector<Bytes> NetworkSeeds() {
  auto framed = [](std::initializer_list<const char*> bodies) {
    Bytes out;
    for (const char* body : bodies) {
      uint32_t n = static_cast<uint32_t>(std::strlen(body));
      for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(n >> (8 * i)));
      out.insert(out.end(), body, body + n);
    }
    return out;
  };
  std::vector<Bytes> out = {framed({"hello"}), framed({"", "a", "two", "message three"}), framed({"cut body"})};
  out[2].resize(out[2].size() - 3);
  out.push_back({0xFF, 0xFF, 0xFF, 0x7F, 'x'});  // a length no peer may announce
  out.push_back({5, 0});                          // half a header
  return out;
}

}  // namespace tervalo::fuzz
