// network_framing_test.cpp -- framed messages over loopback: headers and bodies in pieces, wrapping, sending.
#include <random>

#include "network/network_fixture.h"
#include "platform/kernel/clock.h"

namespace {

using namespace tervalo;

TEST_F(EngineTest, NetworkUnstartedAnswersWithoutWork) {
  ASSERT_EQ(StartUpEngine(), 0);
  int some_handle = MakeHandleValue(HANDLE_KIND_NETWORK, 0, 0);
  EXPECT_EQ(AcceptNetWork(), -1);
  EXPECT_EQ(RecvSocket(some_handle), -1);
  EXPECT_EQ(SendSocket(some_handle), -1);
  EXPECT_EQ(CloseTcpNetWorkHandle(some_handle), -1);
  EXPECT_EQ(CloseUdpNetWorkHandle(some_handle), -1);
  EXPECT_EQ(PumpNetWorkMessages(1), 0);
  EXPECT_EQ(ShutDownNetWork(), 0);
  EXPECT_FALSE(LogHas("ネットワーク関連の終了処理"));
  // A stray socket event reaches the main window, finds no handle and is logged.
  EXPECT_EQ(platform::SendMessageA(g_SystemState.main_window, MSG_SOCKET_EVENT, 7, platform::FD_READ), 0);
  EXPECT_TRUE(LogHas("通信エラー No.1\r\n"));
}

TEST_F(NetworkTest, AcceptedConnectionKeepsItsPeer) {
  int handle = -1;
  ConnectPeer(&handle);
  NetWorkRecord* record = Record(handle);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(HandleKindOf(handle), HANDLE_KIND_NETWORK);
  EXPECT_EQ(HandleIndexOf(handle), 0);
  EXPECT_EQ(record->in_use, 1);
  EXPECT_EQ(record->connected, 1);
  EXPECT_EQ(record->framing, 1);
  EXPECT_EQ(record->auto_close, 1);
  const uint8_t loopback[4] = {127, 0, 0, 1};
  EXPECT_EQ(std::memcmp(record->peer_address, loopback, 4), 0);
  EXPECT_NE(record->peer_port, 0);
}

// Each case writes its pieces one at a time, running frames after each; what must have been taken then.
struct PieceCase {
  const char* name;
  std::vector<std::vector<uint8_t>> pieces;
  std::vector<int> total_after;    // complete body bytes after each piece
  std::vector<int> pending_after;  // body bytes still awaited after each piece
};

std::vector<uint8_t> Bytes(std::initializer_list<int> list) { return std::vector<uint8_t>(list.begin(), list.end()); }

TEST_F(NetworkTest, HeadersAndBodiesArriveInPieces) {
  const PieceCase cases[] = {
      {"header in two pieces", {Bytes({3, 0}), Bytes({0, 0, 'a', 'b', 'c'})}, {0, 3}, {0, 0}},
      {"body in three pieces", {Bytes({5, 0, 0, 0, 'a'}), Bytes({'b', 'c'}), Bytes({'d', 'e'})}, {0, 0, 5}, {4, 2, 0}},
      {"one byte of header", {Bytes({2}), Bytes({0}), Bytes({0, 0}), Bytes({'x', 'y'})}, {0, 0, 0, 2}, {0, 0, 2, 0}},
      {"empty message then one", {Bytes({0, 0, 0, 0, 1, 0, 0, 0, 'z'})}, {1}, {0}},
      {"two messages at once", {Bytes({1, 0, 0, 0, 'p', 2, 0, 0, 0, 'q', 'r'})}, {3}, {0}},
  };
  for (const PieceCase& c : cases) {
    SCOPED_TRACE(c.name);
    int handle = -1;
    int fd = ConnectPeer(&handle);
    size_t written = 0;
    for (size_t i = 0; i < c.pieces.size(); ++i) {
      SCOPED_TRACE(i);
      Write(fd, c.pieces[i]);
      written += c.pieces[i].size();
      EXPECT_TRUE(FramesUntil([&] {
        NetWorkRecord* r = Record(handle);
        return r->total_received == c.total_after[i] && r->pending_receive == c.pending_after[i];
      }));
      // A piece that stops inside the first header stays in the socket until the header is whole.
      if (c.pending_after[i] == 0 && c.total_after[i] == 0) {
        unsigned long waiting = 0;
        platform::ioctlsocket(Record(handle)->socket, platform::FIONREAD_COMMAND, &waiting);
        EXPECT_EQ(waiting, written);
      }
    }
    EXPECT_EQ(GetNetWorkDataLength(handle), c.total_after.back());
    EXPECT_EQ(CloseTcpNetWorkHandle(handle), 0);
  }
}

// A stray byte of a header: the frame goes on while the peer may still send the rest, and once the peer
// is gone the byte can never become a header, so the close is told.
TEST_F(NetworkTest, HeaderLeftInPiecesNeitherStallsTheFrameNorHidesTheClose) {
  int handle = -1;
  int fd = ConnectPeer(&handle);
  Write(fd, Bytes({5, 0, 0, 0, 'h', 'e', 'l', 'l', 'o', 5}));
  EXPECT_TRUE(FramesUntil([&] { return Record(handle)->total_received == 5; }));
  for (int i = 0; i < 10; ++i) EXPECT_EQ(ProcessFrameEvents(), 0);
  EXPECT_EQ(Record(handle)->connected, 1);
  EXPECT_EQ(TakeReceived(handle, 5), "hello");
  shutdown(fd, SHUT_WR);
  EXPECT_TRUE(FramesUntil([&] {
    NetWorkRecord* r = Record(handle);
    return r == nullptr || r->connected == 0;
  }));
}

TEST_F(NetworkTest, BodyPassingTheRingEndIsStoredInTwoPiecesInOrder) {
  int handle = -1;
  int fd = ConnectPeer(&handle);
  std::string first(1500, 'a'), second(1500, '\0');
  for (size_t i = 0; i < second.size(); ++i) second[i] = static_cast<char>(i * 7 + 1);
  Write(fd, Framed(first));
  ASSERT_TRUE(FramesUntil([&] { return GetNetWorkDataLength(handle) == 1500; }));
  // The ring grew by what arrived: 1500 bytes and the fixed 1000 of room.
  EXPECT_EQ(Record(handle)->receive_ring.size, 2500);
  EXPECT_EQ(TakeReceived(handle, 1500), first);
  Write(fd, Framed(second));
  ASSERT_TRUE(FramesUntil([&] { return GetNetWorkDataLength(handle) == 1500; }));
  EXPECT_EQ(Record(handle)->receive_ring.size, 2500);      // no growth: the body wrapped
  EXPECT_EQ(Record(handle)->receive_ring.write_offset, 500);  // 1000 bytes at the end, 500 at the start
  EXPECT_EQ(TakeReceived(handle, 1500), second);
}

TEST_F(NetworkTest, SentMessagesCarryTheirLittleEndianLength) {
  int handle = -1;
  int fd = ConnectPeer(&handle);
  ASSERT_EQ(NetWorkSend(handle, "hello", 5), 0);
  EXPECT_EQ(ReadPeer(fd, 9), std::string("\x05\0\0\0hello", 9));
  // A message too big for the socket's buffers goes out over several write events, whole and in order.
  std::string big(3 << 20, '\0');
  std::mt19937 random(17);
  for (char& c : big) c = static_cast<char>(random());
  ASSERT_EQ(NetWorkSend(handle, big.data(), static_cast<int>(big.size())), 0);
  std::string got;
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  char chunk[65536];
  EXPECT_TRUE(FramesUntil([&] {
    for (ssize_t n; (n = recv(fd, chunk, sizeof chunk, 0)) > 0;) got.append(chunk, static_cast<size_t>(n));
    return got.size() == big.size() + 4;
  }));
  ASSERT_EQ(got.size(), big.size() + 4);
  EXPECT_EQ(got.substr(0, 4), std::string("\x00\x00\x30\x00", 4));
  EXPECT_TRUE(got.compare(4, std::string::npos, big) == 0);
  EXPECT_EQ(Record(handle)->send_ring.data_bytes, 0);
}

TEST_F(NetworkTest, PartlySentHeaderIsFinishedBeforeTheBody) {
  int handle = -1;
  int fd = ConnectPeer(&handle);
  // The state a send of one header byte leaves: a 259-byte message whose header has 3 bytes to go.
  std::string body(259, '\0');
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + i % 26);
  NetWorkRecord* record = Record(handle);
  ASSERT_EQ(ReserveRingBuffer(&record->send_ring, 259), 0);
  std::memcpy(record->send_ring.buffer, body.data(), 259);
  record->send_ring.write_offset = 259;
  record->send_ring.data_bytes = 259;
  record->send_length = 259;
  record->header_left = 3;
  EXPECT_EQ(SendSocket(handle), 0);
  EXPECT_EQ(ReadPeer(fd, 3 + 259), std::string("\x01\0\0", 3) + body);
  EXPECT_EQ(record->send_length, 0u);
  EXPECT_EQ(record->header_left, 0);
  EXPECT_EQ(record->send_ring.data_bytes, 0);
}

TEST_F(NetworkTest, ConnectReportsItsOutcomeAndExchangesMessages) {
  int handle = -1;
  int server_side_fd = -1;
  {
    // Connect to our own listener: both ends are the layer's handles.
    int client = ConnectNetWork(INADDR_LOOPBACK, port_);
    ASSERT_GE(client, 0);
    EXPECT_EQ(Record(client)->connected, 0);
    ASSERT_TRUE(FramesUntil([&] { return Record(client)->connected == 1 && g_NetWorkState.sockets.live_count == 3; }));
    handle = g_NetWorkState.live.head.next->handle;
    ASSERT_NE(handle, client);
    ASSERT_EQ(NetWorkSend(client, "ping", 4), 0);
    ASSERT_TRUE(FramesUntil([&] { return GetNetWorkDataLength(handle) == 4; }));
    EXPECT_EQ(TakeReceived(handle, 4), "ping");
    ASSERT_EQ(NetWorkSend(handle, "pong!", 5), 0);
    ASSERT_TRUE(FramesUntil([&] { return GetNetWorkDataLength(client) == 5; }));
    EXPECT_EQ(TakeReceived(client, 5), "pong!");
    server_side_fd = static_cast<int>(Record(handle)->socket);
    // The peer closing is seen once: not connected, and (nothing closed it here) not auto-closed.
    EXPECT_EQ(CloseTcpNetWorkHandle(client), 0);
  }
  ASSERT_TRUE(FramesUntil([&] { return Record(handle)->connected == 0; }));
  EXPECT_EQ(Record(handle)->closed_state, 0);
  EXPECT_NE(server_side_fd, -1);
}

TEST_F(NetworkTest, ConnectToNobodyFailsThroughItsEvent) {
  // A port nobody listens on: take one from a socket bound and closed again.
  int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size), 0);
  close(probe);
  int client = ConnectNetWork(INADDR_LOOPBACK, ntohs(address.sin_port));
  if (client < 0) return;  // refused at once: also a failure reported to the caller
  for (int i = 0; i < 50; ++i) {
    ProcessFrameEvents();
    usleep(200);
  }
  EXPECT_EQ(Record(client)->connected, 0);
}

TEST_F(NetworkTest, ClosingDropsTheSocketsQueuedEvents) {
  int handle = -1;
  int fd = ConnectPeer(&handle);
  Write(fd, Framed("late"));
  usleep(2000);
  int before = platform::CountQueuedMessages();
  platform::PollAsyncSockets();  // the read event is queued, not yet dispatched
  ASSERT_EQ(platform::CountQueuedMessages(), before + 1);
  EXPECT_EQ(CloseTcpNetWorkHandle(handle), 0);
  EXPECT_EQ(platform::CountQueuedMessages(), before);
  // The next connection very likely reuses the descriptor; no event of the old one reaches it.
  int next = -1;
  ConnectPeer(&next);
  for (int i = 0; i < 5; ++i) ProcessFrameEvents();
  EXPECT_FALSE(LogHas("通信エラー No.1"));
  EXPECT_EQ(GetNetWorkDataLength(next), 0);
}

TEST_F(NetworkTest, CloseWaitsAtMostASecondForAnUnfinishedBody) {
  int handle = -1;
  int fd = ConnectPeer(&handle);
  Write(fd, Bytes({10, 0, 0, 0, 'a', 'b'}));
  ASSERT_TRUE(FramesUntil([&] { return Record(handle)->pending_receive == 8; }));
  uint32_t start = platform::timeGetTime();
  EXPECT_EQ(CloseTcpNetWorkHandle(handle), 0);  // the virtual clock moves only by the close's own sleeps
  uint32_t waited = platform::timeGetTime() - start;
  EXPECT_GE(waited, 1000u);
  EXPECT_LE(waited, 1010u);
  EXPECT_EQ(Record(handle), nullptr);
  EXPECT_EQ(ReadPeer(fd, 1), "");  // the peer sees the end
}

TEST_F(NetworkTest, ShutDownClosesEverythingAndLeavesNoMemory) {
  int handle = -1;
  ConnectPeer(&handle);
  ConnectPeer(&handle);
  EXPECT_EQ(g_NetWorkState.sockets.live_count, 3);
  EXPECT_EQ(ShutDownNetWork(), 0);
  EXPECT_EQ(g_NetWorkState.initialised, 0);
  EXPECT_EQ(g_NetWorkState.window, nullptr);
  EXPECT_EQ(AcceptNetWork(), -1);
  EXPECT_TRUE(LogHas("ネットワーク関連の終了処理を行います \r\n"));
  EXPECT_TRUE(LogHas("ネットワーク関連の終了処理は完了しました\r\n"));
  ShutDownEngine();
  EXPECT_TRUE(LogHas("Alloc num:0"));
}

}  // namespace
