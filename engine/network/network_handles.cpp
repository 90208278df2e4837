// network_handles.cpp -- connection records: accepting into a free slot, closing, and their shared set-up.
#include <cstring>

#include "engine/core/log.h"
#include "engine/core/tracked_memory.h"
#include "engine/network/network_inner.h"
#include "platform/kernel/clock.h"

namespace tervalo {

using namespace platform;

NetWorkRecord* NewNetWorkRecord(int slot) {
  NetWorkState& state = g_NetWorkState;
  auto* record = static_cast<NetWorkRecord*>(AllocTrackedMemoryZeroed(sizeof(NetWorkRecord), __FILE__, __LINE__));
  if (record == nullptr) return nullptr;
  record->in_use = 1;
  record->framing = state.framing_off == 0 ? 1 : 0;
  record->auto_close = state.auto_close_off == 0 ? 1 : 0;
  record->check = state.sockets.next_check;
  PlaceHandleRecord(state.sockets, slot, record);
  InsertHandleLink(&state.live.head, &record->link, NetWorkHandleOf(slot, record->check), record);
  return record;
}

// The check counter moves on only for a record that came to life.
void CommitNetWorkCheck() { TakeHandleCheck(g_NetWorkState.sockets); }

void DropNetWorkRecord(int slot) {
  NetWorkState& state = g_NetWorkState;
  NetWorkRecord* record = state.sockets.slots[slot];
  if (record == nullptr) return;
  RemoveHandleLink(&record->link);
  if (record->socket != 0 && record->socket != INVALID_SOCKET) closesocket(record->socket);
  record->socket = 0;
  FreeRingBuffer(&record->receive_ring);
  FreeRingBuffer(&record->send_ring);
  record->in_use = 0;
  FreeTrackedMemory(record);
  RemoveHandleRecord(state.sockets, slot);
}

int AcceptNetWork() {
  NetWorkState& state = g_NetWorkState;
  if (state.initialised == 0) return -1;
  PumpNetWorkMessages(0);
  NetWorkRecord* listener = state.sockets.slots[NETWORK_LISTENER_SLOT];
  if (listener == nullptr) return -1;
  int slot = FirstFreeSlot(state.sockets, NETWORK_CONNECTION_SLOTS);
  // Refused before accept is called: the connection stays queued, and its event is not told again until
  // the listener is re-armed (the per-frame pump does so once a slot is free).
  if (slot < 0) {
    WriteLogText("空きソケットデータがなかったので accept を拒否しました \n");
    state.accept_refused = 1;
    return -1;
  }
  NetWorkRecord* record = NewNetWorkRecord(slot);
  if (record == nullptr) {
    WriteLogText("ソケット用のメモリの確保に失敗しました\n");
    state.accept_refused = 1;
    return -1;
  }
  record->connected = 1;
  sockaddr_in peer{};
  int length = sizeof peer;
  record->socket = accept(listener->socket, reinterpret_cast<sockaddr*>(&peer), &length);
  if (record->socket == INVALID_SOCKET) {
    WriteNetWorkErrorLog("acceptに失敗しました");
    DropNetWorkRecord(slot);
    return -1;
  }
  std::memcpy(record->peer_address, &peer.sin_addr, 4);
  record->peer_port = peer.sin_port;
  if (WSAAsyncSelect(record->socket, state.window, MSG_SOCKET_EVENT, FD_READ | FD_WRITE | FD_CLOSE) == SOCKET_ERROR) {
    WriteNetWorkErrorLog("WSAAsyncSelectのエラー in AcceptNetWork");
    DropNetWorkRecord(slot);
    return -1;
  }
  CommitNetWorkCheck();
  return 1;
}

namespace {

uint32_t NowMs() { return timeGetTime() & 0x7FFFFFFFu; }

// Runs step while wanted() holds, for at most 1000 ms; each round sleeps 1 ms so the clock (a virtual one
// too) moves and the peer gets time.
template <typename Wanted, typename Step>
void RunForASecond(Wanted wanted, Step step) {
  uint32_t start = NowMs();
  while (wanted() && PumpNetWorkMessages(0) == 0 && ((NowMs() - start) & 0x7FFFFFFFu) < 1000) {
    step();
    Sleep(1);
  }
}

// Whether more bytes can still come from the peer: some wait, or it has neither ended nor broken the stream.
bool PeerMaySend(const NetWorkRecord* record) {
  char byte;
  int got = recv(record->socket, &byte, 1, MSG_PEEK);
  return got > 0 || (got < 0 && WSAGetLastError() == WSAEWOULDBLOCK);
}

}  // namespace

int CloseTcpNetWorkHandle(int handle) {
  NetWorkRecord* record = GetNetWorkRecord(handle);
  if (record == nullptr || record->udp != 0 || record->in_use == 0) return -1;
  PumpNetWorkMessages(0);
  // The pumps may dispatch events that close this very handle; look it up again each round. A peer that
  // is gone cannot finish a body or take the rest: waiting for it would only stall the frame.
  RunForASecond([&] {
    NetWorkRecord* r = GetNetWorkRecord(handle);
    return r != nullptr && r->pending_receive > 0 && PeerMaySend(r);
  }, [&] { RecvSocket(handle); });
  RunForASecond([&] {
    NetWorkRecord* r = GetNetWorkRecord(handle);
    return r != nullptr && r->send_ring.data_bytes > 0 && r->send_failed == 0;
  }, [&] { SendSocket(handle); });
  record = GetNetWorkRecord(handle);
  if (record == nullptr) return 0;
  WSAAsyncSelect(record->socket, g_NetWorkState.window, 0, 0);
  record->connected = 0;
  record->closed_state = 1;
  DropNetWorkRecord(HandleIndexOf(handle));
  return 0;
}

int CloseUdpNetWorkHandle(int handle) {
  NetWorkRecord* record = GetNetWorkRecord(handle);
  if (record == nullptr || record->udp == 0) return -1;
  WSAAsyncSelect(record->socket, g_NetWorkState.window, 0, 0);
  DropNetWorkRecord(HandleIndexOf(handle));
  return 0;
}

}  // namespace tervalo
