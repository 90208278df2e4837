// async_sockets.cpp -- readiness of registered sockets polled into messages, each event re-enabled by its call.
// An epoll set watches only what can become due (reading always, writing while blocked or connecting), so a
// poll costs what is ready, not what is registered.
#include "platform/winsock/async_sockets.h"

#include <errno.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "platform/window/window_backend.h"

namespace tervalo::platform {
namespace {

struct AsyncSocket {
  HWND window = nullptr;
  UINT message = 0;
  long events = 0;
  bool read_armed = true;
  int read_posted_waiting = -1;  // bytes waiting when FD_READ was last posted
  bool accept_armed = true;
  bool write_blocked = false;
  bool connecting = false;
  bool close_sent = false;
};

std::recursive_mutex g_mutex;
std::map<SOCKET, AsyncSocket> g_sockets;
std::set<SOCKET> g_listening;
std::set<SOCKET> g_connecting;  // connects begun, possibly before registration
std::map<SOCKET, std::deque<int>> g_pending;
std::atomic<int> g_registered{0};
int g_epoll = -1;

uint32_t Interest(const AsyncSocket& entry) {
  uint32_t events = entry.close_sent ? 0u : static_cast<uint32_t>(EPOLLIN | EPOLLRDHUP);
  if (entry.write_blocked || entry.connecting) events |= EPOLLOUT;
  return events;
}

void Unwatch(SOCKET s) {
  if (g_epoll >= 0) ::epoll_ctl(g_epoll, EPOLL_CTL_DEL, static_cast<int>(s), nullptr);
}

void Watch(SOCKET s, const AsyncSocket& entry) {
  if (g_epoll < 0) g_epoll = ::epoll_create1(EPOLL_CLOEXEC);
  epoll_event event{};
  event.events = Interest(entry);
  event.data.fd = static_cast<int>(s);
  // A hung-up socket is reported whatever it is watched for: with nothing left to wait for it leaves the set,
  // or every poll would walk all the closed connections not yet closed here.
  if (event.events == 0) {
    Unwatch(s);
    return;
  }
  if (::epoll_ctl(g_epoll, EPOLL_CTL_MOD, static_cast<int>(s), &event) != 0 && errno == ENOENT)
    ::epoll_ctl(g_epoll, EPOLL_CTL_ADD, static_cast<int>(s), &event);
}

struct Event {
  HWND window;
  UINT message;
  SOCKET s;
  long event;
  int error;
};

int SocketError(SOCKET s) {
  int error = 0;
  socklen_t size = sizeof error;
  ::getsockopt(static_cast<int>(s), SOL_SOCKET, SO_ERROR, &error, &size);
  return error == 0 ? 0 : 10000 + error;
}

int BytesWaiting(SOCKET s) {
  int waiting = 0;
  return ::ioctl(static_cast<int>(s), FIONREAD, &waiting) == 0 ? waiting : 0;
}

// Decides the events due for one socket from its poll result; updates its arming.
void CollectDue(SOCKET s, AsyncSocket& entry, uint32_t revents, std::vector<Event>& due) {
  auto add = [&](long event, int error) {
    if ((entry.events & event) != 0) due.push_back({entry.window, entry.message, s, event, error});
  };
  if (g_listening.count(s) != 0) {
    bool pending = g_pending.count(s) != 0 && !g_pending[s].empty();
    if (entry.accept_armed && ((revents & EPOLLIN) != 0 || pending)) {
      entry.accept_armed = false;
      add(FD_ACCEPT, 0);
    }
    return;
  }
  if (entry.connecting) {
    if ((revents & (EPOLLOUT | EPOLLERR | EPOLLHUP)) == 0) return;
    entry.connecting = false;
    g_connecting.erase(s);
    int error = SocketError(s);
    add(FD_CONNECT, error);
    if (error != 0) return;
    if ((revents & EPOLLOUT) != 0) add(FD_WRITE, 0);
  }
  if ((revents & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) != 0) {
    int waiting = BytesWaiting(s);
    bool hung_up = (revents & (EPOLLRDHUP | EPOLLHUP | EPOLLERR)) != 0;
    // A reader that only peeked (a header still in pieces) took nothing: telling it again before more
    // bytes come would make the message pump spin for ever. If the peer is gone, they never will.
    bool stalled = waiting == entry.read_posted_waiting;
    if (waiting > 0 && !(stalled && hung_up)) {
      if (entry.read_armed && !stalled) {
        entry.read_armed = false;
        entry.read_posted_waiting = waiting;
        add(FD_READ, 0);
      }
    } else if (!entry.close_sent) {
      // Closed by the peer (or broken) with nothing left to read: told once.
      entry.close_sent = true;
      add(FD_CLOSE, (revents & EPOLLERR) != 0 ? SocketError(s) : 0);
    }
  }
  if (entry.write_blocked && (revents & EPOLLOUT) != 0) {
    entry.write_blocked = false;
    add(FD_WRITE, 0);
  }
}

bool IsConnected(SOCKET s) {
  sockaddr_storage peer{};
  socklen_t size = sizeof peer;
  return ::getpeername(static_cast<int>(s), reinterpret_cast<sockaddr*>(&peer), &size) == 0;
}

}  // namespace

void RegisterAsyncSocket(SOCKET s, HWND window, UINT message, long events) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  if (events == 0 || window == nullptr) {
    if (g_sockets.erase(s) != 0) {
      --g_registered;
      Unwatch(s);
    }
    return;
  }
  bool known = g_sockets.count(s) != 0;
  if (!known) ++g_registered;
  AsyncSocket& entry = g_sockets[s];
  entry = AsyncSocket{window, message, events};
  entry.connecting = g_connecting.count(s) != 0;
  Watch(s, entry);
  // A connected socket may write from the start.
  if (!entry.connecting && g_listening.count(s) == 0 && (events & FD_WRITE) != 0 && IsConnected(s))
    PostMessageA(window, message, static_cast<WPARAM>(s), MakeLParam(static_cast<int>(FD_WRITE), 0));
}

void ForgetSocket(SOCKET s) {
  HWND window = nullptr;
  UINT message = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    auto it = g_sockets.find(s);
    if (it != g_sockets.end()) {
      window = it->second.window;
      message = it->second.message;
      g_sockets.erase(it);
      --g_registered;
      Unwatch(s);
    }
    g_listening.erase(s);
    g_connecting.erase(s);
    auto pending = g_pending.find(s);
    if (pending != g_pending.end()) {
      for (int fd : pending->second) ::close(fd);
      g_pending.erase(pending);
    }
  }
  if (window != nullptr) PurgeQueuedMessages(window, message, static_cast<WPARAM>(s));
}

void NoteListening(SOCKET s) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  g_listening.insert(s);
}

void NoteConnecting(SOCKET s) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  g_connecting.insert(s);
  auto it = g_sockets.find(s);
  if (it != g_sockets.end()) {
    it->second.connecting = true;
    Watch(s, it->second);
  }
}

void NoteAcceptCalled(SOCKET s) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  auto it = g_sockets.find(s);
  if (it != g_sockets.end()) it->second.accept_armed = true;
}

void NoteRecvCalled(SOCKET s) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  auto it = g_sockets.find(s);
  if (it != g_sockets.end()) it->second.read_armed = true;
}

void NoteRecvTook(SOCKET s, int bytes) {
  if (bytes <= 0) return;
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  auto it = g_sockets.find(s);
  if (it != g_sockets.end()) it->second.read_posted_waiting = -1;
}

void NoteSendBlocked(SOCKET s) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  auto it = g_sockets.find(s);
  if (it != g_sockets.end() && !it->second.write_blocked) {
    it->second.write_blocked = true;
    Watch(s, it->second);
  }
}

int TakePendingConnection(SOCKET listener) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  auto it = g_pending.find(listener);
  if (it == g_pending.end() || it->second.empty()) return -1;
  int fd = it->second.front();
  it->second.pop_front();
  return fd;
}

int QueuePendingConnection(SOCKET listener, int descriptor) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  if (g_listening.count(listener) == 0 || descriptor < 0) return -1;
  g_pending[listener].push_back(descriptor);
  return 0;
}

void PollAsyncSockets() {
  if (g_registered.load() == 0) return;
  std::vector<Event> due;
  {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    std::set<SOCKET> ready_sockets;
    epoll_event ready[256];
    int count = g_epoll >= 0 ? ::epoll_wait(g_epoll, ready, 256, 0) : 0;
    for (int i = 0; i < count; ++i) {
      SOCKET s = ready[i].data.fd;
      auto it = g_sockets.find(s);
      if (it == g_sockets.end()) continue;
      ready_sockets.insert(s);
      AsyncSocket before = it->second;
      CollectDue(s, it->second, ready[i].events, due);
      if (Interest(before) != Interest(it->second)) Watch(s, it->second);
    }
    // Handed-in connections make a listener ready without the kernel knowing.
    for (auto& [listener, queue] : g_pending) {
      auto it = g_sockets.find(listener);
      if (!queue.empty() && it != g_sockets.end() && ready_sockets.count(listener) == 0)
        CollectDue(listener, it->second, 0, due);
    }
  }
  for (const Event& e : due)
    PostMessageA(e.window, e.message, static_cast<WPARAM>(e.s), MakeLParam(static_cast<int>(e.event), e.error));
}

}  // namespace tervalo::platform
