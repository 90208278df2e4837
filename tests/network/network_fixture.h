// network_fixture.h -- a headless engine with the network layer listening on 127.0.0.1, and a plain peer socket.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/engine_fixture.h"
#include "engine/core/handle.h"
#include "engine/core/main_window.h"
#include "engine/network/network.h"

// Test fixture that starts the engine and its network layer, listens on loopback, and connects
// plain client sockets to it.
class NetworkTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_EQ(tervalo::StartUpEngine(), 0);
    ASSERT_EQ(tervalo::StartNetWork(), 0);
    // Port 0 lets the kernel choose a free port; the getsockname call below reads it back in
    // network byte order.
    listener_ = tervalo::StartListenNetWork(INADDR_LOOPBACK, 0);
    ASSERT_GE(listener_, 0);
    sockaddr_in address{};
    socklen_t size = sizeof address;
    ASSERT_EQ(getsockname(static_cast<int>(Record(listener_)->socket), reinterpret_cast<sockaddr*>(&address), &size), 0);
    port_ = ntohs(address.sin_port);
  }

  void TearDown() override {
    // Only the raw peer descriptors are closed here; anything a test adds to peers_ is closed
    // once.
    for (int fd : peers_) close(fd);
    EngineTest::TearDown();
  }

  static tervalo::NetWorkRecord* Record(int handle) { return tervalo::GetNetWorkRecord(handle); }

  // Runs frames until the condition holds; a bounded number, each also giving the kernel a real moment.
  template <typename Condition>
  static bool FramesUntil(Condition condition) {
    // At most 2000 rounds with a 500 µs sleep each, so a condition that never holds costs about a
    // second of sleeping before failing.
    for (int round = 0; round < 2000; ++round) {
      if (condition()) return true;
      tervalo::ProcessFrameEvents();
      usleep(500);
    }
    // A final check after the loop, so a condition met by the last frame still counts.
    return condition();
  }

  // A plain client connected to the listener; its accepted handle is the newest live one.
  int ConnectPeer(int* handle) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port_));
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    peers_.push_back(fd);
    // The count is read before waiting, so the accept is seen as exactly one more live record.
    int before = tervalo::g_NetWorkState.sockets.live_count;
    EXPECT_TRUE(FramesUntil([&] { return tervalo::g_NetWorkState.sockets.live_count == before + 1; }));
    *handle = tervalo::g_NetWorkState.live.head.next->handle;
    return fd;
  }

  static std::vector<uint8_t> Framed(const std::string& body) {
    uint32_t n = static_cast<uint32_t>(body.size());
    std::vector<uint8_t> bytes(4 + body.size());
    // Writes the length as 4 little-endian bytes; a 5-byte body gives 05 00 00 00 followed by the
    // body.
    for (int i = 0; i < 4; ++i) bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(n >> (8 * i));
    for (size_t i = 0; i < body.size(); ++i) bytes[4 + i] = static_cast<uint8_t>(body[i]);
    return bytes;
  }

  static void Write(int fd, const void* data, size_t size) {
    // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE, and a short send fails
    // the assertion.
    ASSERT_EQ(send(fd, data, size, MSG_NOSIGNAL), static_cast<ssize_t>(size));
  }
  static void Write(int fd, const std::vector<uint8_t>& bytes) { Write(fd, bytes.data(), bytes.size()); }

  // Reads exactly size bytes from a peer (blocking, with a time limit).
  static std::string ReadPeer(int fd, size_t size) {
    timeval limit{5, 0};
    // With a 5-second limit, recv returning 0 (peer closed) or -1 (timeout) ends the loop, and the
    // result is cut to what arrived, so "" means nothing came.
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::string out(size, '\0');
    size_t got = 0;
    while (got < size) {
      ssize_t n = recv(fd, out.data() + got, size - got, 0);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    out.resize(got);
    return out;
  }

  static std::string TakeReceived(int handle, int size) {
    std::string out(static_cast<size_t>(size), '\0');
    // NetWorkRecv is expected to return 0, so the caller must know that size bytes are already
    // waiting.
    EXPECT_EQ(tervalo::NetWorkRecv(handle, out.data(), size), 0);
    return out;
  }

  int listener_ = -1;
  int port_ = 0;
  std::vector<int> peers_;
};
