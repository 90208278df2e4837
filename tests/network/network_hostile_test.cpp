// network_hostile_test.cpp -- peers that crowd one frame, vanish mid-message or send the largest message allowed.
#include <algorithm>
#include <random>
#include <thread>

#include "network/network_fixture.h"
#include "platform/kernel/clock.h"

namespace {

using namespace tervalo;

// Every byte of every peer reaches the game, however many peers send before the same frame: a read event
// that comes while another connection is being read is kept, not dropped.
TEST_F(NetworkTest, PeersSendingBeforeTheSameFrameAreAllRead) {
  for (int peers : {2, 3, 8}) {
    SCOPED_TRACE(peers);
    std::vector<int> fds(static_cast<size_t>(peers)), handles(static_cast<size_t>(peers));
    for (int i = 0; i < peers; ++i) fds[static_cast<size_t>(i)] = ConnectPeer(&handles[static_cast<size_t>(i)]);
    for (const char* body : {"hello", "again"}) {
      for (int fd : fds) Write(fd, Framed(body));
      usleep(3000);  // all of it is in the sockets before the frame runs
      int expected = body[0] == 'h' ? 5 : 10;
      for (int handle : handles) {
        EXPECT_TRUE(FramesUntil([&] { return GetNetWorkDataLength(handle) == expected; })) << body;
      }
    }
    for (int handle : handles) {
      ASSERT_EQ(GetNetWorkDataLength(handle), 10);
      EXPECT_EQ(TakeReceived(handle, 10), "helloagain");
      EXPECT_EQ(CloseTcpNetWorkHandle(handle), 0);
    }
  }
}

// A connection whose peer makes room while another connection is sending still gets its write event:
// the rest of its message goes out.
TEST_F(NetworkTest, WriteEventDuringAnotherSendIsKept) {
  int quiet = -1, busy = -1;
  ConnectPeer(&quiet);
  int busy_fd = ConnectPeer(&busy);
  for (int i = 0; i < 5; ++i) ProcessFrameEvents();
  std::string big(8 << 20, '\0');
  std::mt19937 random(5);
  for (char& c : big) c = static_cast<char>(random());
  ASSERT_EQ(NetWorkSend(busy, big.data(), static_cast<int>(big.size())), 0);
  ASSERT_GT(Record(busy)->send_ring.data_bytes, 0);  // the peer reads nothing yet: the socket is full
  // The peer takes what is there; the socket has room again before anything else runs.
  fcntl(busy_fd, F_SETFL, fcntl(busy_fd, F_GETFL) | O_NONBLOCK);
  std::string got;
  char chunk[65536];
  auto drain = [&] {
    for (ssize_t n; (n = recv(busy_fd, chunk, sizeof chunk, 0)) > 0;) got.append(chunk, static_cast<size_t>(n));
  };
  drain();
  ASSERT_GT(got.size(), 0u);
  usleep(3000);
  // The other connection's send runs the pump that brings the busy one's write event.
  ASSERT_EQ(NetWorkSend(quiet, "x", 1), 0);
  EXPECT_TRUE(FramesUntil([&] {
    drain();
    return got.size() == big.size() + 4;
  }));
  ASSERT_EQ(got.size(), big.size() + 4);
  EXPECT_TRUE(got.compare(4, std::string::npos, big) == 0);
}

// Once the peer is gone nothing more can come or go: the close returns at once instead of waiting out its
// second for a body or a send that can never finish. (The virtual clock moves only by the close's sleeps.)
TEST_F(NetworkTest, CloseReturnsAtOnceWhenThePeerIsGone) {
  enum class Left { UnfinishedBody, UnsentBytes, Both };
  const struct {
    const char* name;
    Left left;
    bool reset;  // the peer's end is torn down (RST) rather than closed in order
  } cases[] = {
      {"body cut short, orderly close", Left::UnfinishedBody, false},
      {"body cut short, reset", Left::UnfinishedBody, true},
      {"bytes left to send, orderly close", Left::UnsentBytes, false},
      {"bytes left to send, reset", Left::UnsentBytes, true},
      {"both, reset", Left::Both, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int handle = -1;
    int fd = ConnectPeer(&handle);
    if (c.left != Left::UnsentBytes) {
      Write(fd, std::vector<uint8_t>{10, 0, 0, 0, 'a', 'b'});  // 8 body bytes never come
      ASSERT_TRUE(FramesUntil([&] { return Record(handle)->pending_receive == 8; }));
    }
    if (c.left != Left::UnfinishedBody) {
      // More than the sockets hold while the peer reads nothing.
      std::string big(8 << 20, 'q');
      ASSERT_EQ(NetWorkSend(handle, big.data(), static_cast<int>(big.size())), 0);
      ASSERT_GT(Record(handle)->send_ring.data_bytes, 0);
    }
    if (c.reset) {
      linger hard{1, 0};
      setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    }
    close(fd);
    peers_.erase(std::find(peers_.begin(), peers_.end(), fd));
    usleep(3000);
    uint32_t start = platform::timeGetTime();
    EXPECT_EQ(CloseTcpNetWorkHandle(handle), 0);
    EXPECT_LT(platform::timeGetTime() - start, 50u);
    EXPECT_EQ(Record(handle), nullptr);
  }
}

// The largest message a peer may announce is taken whole, byte for byte.
TEST_F(NetworkTest, MessageOfExactlyTheLimitArrivesWhole) {
  int handle = -1;
  int fd = ConnectPeer(&handle);
  std::string body(NETWORK_MESSAGE_LIMIT, '\0');
  std::mt19937 random(99);
  for (char& c : body) c = static_cast<char>(random());
  std::vector<uint8_t> framed = Framed(body);
  timeval limit{10, 0};  // a reader that stalls for good must not hang the writer
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  std::thread writer([&] {
    size_t done = 0;
    while (done < framed.size()) {
      ssize_t n = send(fd, framed.data() + done, framed.size() - done, MSG_NOSIGNAL);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
  });
  // Frames run while bytes keep coming; a reader that stops taking them ends the wait.
  bool whole = false;
  int64_t seen = -1;
  for (int idle = 0; idle < 3000 && !whole; ++idle) {
    ProcessFrameEvents();
    const NetWorkRecord* record = Record(handle);
    whole = GetNetWorkDataLength(handle) == static_cast<int>(NETWORK_MESSAGE_LIMIT);
    int64_t now = record->receive_ring.data_bytes;
    if (now != seen) idle = 0;
    seen = now;
    if (!whole) usleep(100);
  }
  writer.join();
  ASSERT_TRUE(whole) << GetNetWorkDataLength(handle) << " pending " << Record(handle)->pending_receive;
  EXPECT_EQ(Record(handle)->error, 0);
  EXPECT_TRUE(TakeReceived(handle, static_cast<int>(NETWORK_MESSAGE_LIMIT)) == body);
}

}  // namespace
