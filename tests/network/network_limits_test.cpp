// network_limits_test.cpp -- peers that announce too much or send garbage, and a full connection table.
#include <sys/resource.h>

#include <random>

#include "network/network_fixture.h"
#include "platform/winsock/winsock.h"

namespace {

using namespace tervalo;

TEST_F(NetworkTest, AnnouncedLengthBeyondTheLimitClosesTheConnection) {
  const struct {
    uint32_t length;
    bool refused;
  } cases[] = {{0x01000001u, true}, {0x80000000u, true}, {0xFFFFFFFFu, true}, {0x01000000u, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    int handle = -1;
    int fd = ConnectPeer(&handle);
    uint8_t header[4] = {static_cast<uint8_t>(c.length), static_cast<uint8_t>(c.length >> 8),
                         static_cast<uint8_t>(c.length >> 16), static_cast<uint8_t>(c.length >> 24)};
    Write(fd, header, 4);
    Write(fd, std::string(100, 'b').data(), 100);
    if (c.refused) {
      // Error flag, log line, then the per-frame pump closes the handle; the peer sees the end.
      ASSERT_TRUE(FramesUntil([&] { return Record(handle) == nullptr; }));
      EXPECT_TRUE(LogHas("受信データのサイズが大きすぎます"));
      EXPECT_EQ(ReadPeer(fd, 1), "");
    } else {
      // Allowed, but the ring holds what arrived (plus its fixed room), not 16 MiB.
      ASSERT_TRUE(FramesUntil([&] { return Record(handle)->pending_receive == 0x01000000 - 100; }));
      EXPECT_EQ(Record(handle)->receive_ring.size, 1100);
      EXPECT_EQ(Record(handle)->error, 0);
    }
  }
}

TEST_F(NetworkTest, HostilePeerBytesNeverCrashOrOverAllocate) {
  std::mt19937 random(1234);
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    int handle = -1;
    int fd = ConnectPeer(&handle);
    size_t sent = 0;
    // Garbage with small lengths mixed in, so some messages complete and others are refused.
    for (int piece = 0; piece < 20; ++piece) {
      std::vector<uint8_t> bytes(1 + random() % 700);
      for (auto& b : bytes) b = static_cast<uint8_t>(random());
      if (piece % 3 == 0 && bytes.size() >= 4) bytes[2] = bytes[3] = 0;
      if (send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) < 0) break;
      sent += bytes.size();
      for (int i = 0; i < 3; ++i) ProcessFrameEvents();
      NetWorkRecord* record = Record(handle);
      if (record == nullptr) break;
      EXPECT_LE(record->receive_ring.size, static_cast<int>(sent) * 3 / 2 + 3000);
      EXPECT_LE(record->total_received, record->receive_ring.data_bytes);
    }
    if (Record(handle) != nullptr) {
      EXPECT_EQ(CloseTcpNetWorkHandle(handle), 0);
    }
  }
}

TEST_F(NetworkTest, FullTableRefusesTheNextConnectionAndKeepsItQueued) {
  // 8192 connections and their peers: socketpair ends handed in as pending connections.
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  const rlim_t needed = 2 * 8193 + 256;
  if (limit.rlim_cur < needed) {
    limit.rlim_cur = std::min(needed, limit.rlim_max);
    setrlimit(RLIMIT_NOFILE, &limit);
  }
  if (limit.rlim_cur < needed) GTEST_SKIP() << "descriptor limit " << limit.rlim_cur;
  platform::SOCKET listening = Record(listener_)->socket;
  for (int i = 0; i < 8193; ++i) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    peers_.push_back(pair[1]);
    ASSERT_EQ(platform::QueuePendingConnection(listening, pair[0]), 0);
  }
  // One accept's own pump dispatches the next connection's event, and so on until the table is full.
  EXPECT_EQ(AcceptNetWork(), -1);
  EXPECT_EQ(g_NetWorkState.sockets.live_count, 8193);
  EXPECT_TRUE(LogHas("空きソケットデータがなかったので accept を拒否しました \r\n"));
  // Still queued: once a slot is free the same connection is accepted into it.
  int first = MakeHandleValue(HANDLE_KIND_NETWORK, Record(listener_)->check + 1, 0);
  ASSERT_NE(Record(first), nullptr);
  EXPECT_EQ(CloseTcpNetWorkHandle(first), 0);
  EXPECT_EQ(AcceptNetWork(), 1);
  EXPECT_NE(g_NetWorkState.sockets.slots[0], nullptr);
  EXPECT_EQ(AcceptNetWork(), -1);
  // A real peer arriving at the full table is refused and stays queued; when slots free, the frames
  // alone accept it (nobody calls AcceptNetWork), and the listener goes on accepting after it.
  int late = -1;
  ASSERT_GE(late = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0), 0);
  peers_.push_back(late);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port_));
  ASSERT_EQ(connect(late, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  for (int frame = 0; frame < 50; ++frame) {
    ProcessFrameEvents();
    usleep(200);
  }
  EXPECT_EQ(g_NetWorkState.sockets.live_count, 8193);
  EXPECT_TRUE(LogHas("空きソケットデータがなかったので accept を拒否しました \r\n"));
  for (int slot = 1; slot <= 3; ++slot) {
    NetWorkRecord* record = g_NetWorkState.sockets.slots[slot];
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(CloseTcpNetWorkHandle(MakeHandleValue(HANDLE_KIND_NETWORK, record->check, slot)), 0);
  }
  EXPECT_TRUE(FramesUntil([&] { return g_NetWorkState.sockets.live_count == 8191; }));
  int next = -1;
  ConnectPeer(&next);
  EXPECT_EQ(g_NetWorkState.sockets.live_count, 8192);
}

}  // namespace
