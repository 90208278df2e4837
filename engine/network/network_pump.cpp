// network_pump.cpp -- the per-frame pump with its auto-close rule, socket event dispatch and the layer's end.
#include <cstring>

#include "engine/core/log.h"
#include "engine/network/network_inner.h"

namespace tervalo {

using namespace platform;

namespace {

// Registering the listener again makes its pending connection an event once more, as a free slot can
// now take it.
void RearmRefusedListener() {
  NetWorkState& state = g_NetWorkState;
  NetWorkRecord* listener = state.table[NETWORK_LISTENER_SLOT];
  if (state.accept_refused == 0 || listener == nullptr) return;
  if (state.live_count - 1 >= NETWORK_CONNECTION_SLOTS) return;
  state.accept_refused = 0;
  WSAAsyncSelect(listener->socket, state.window, MSG_SOCKET_EVENT, NETWORK_LISTENER_EVENTS);
}

}  // namespace

int PumpNetWorkMessages(int auto_close) {
  NetWorkState& state = g_NetWorkState;
  if (state.window == nullptr || state.initialised == 0) return 0;
  if (auto_close == 1) {
    for (HandleLink* node = state.live.head.next; node != nullptr && node != &state.live.tail;) {
      HandleLink* next = node->next;
      auto* record = static_cast<NetWorkRecord*>(node->data);
      bool dead = record->connected == 0 && record->closed_state == 1 && record->auto_close == 1;
      if (record->in_use != 0 && (dead || record->error != 0)) CloseTcpNetWorkHandle(node->handle);
      node = next;
    }
    RearmRefusedListener();
  }
  MSG message{};
  while (state.window != nullptr && PeekMessageA(&message, state.window, PM_REMOVE) != 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return 0;
}

int DispatchSocketEvent(WPARAM socket, LPARAM event_word) {
  NetWorkState& state = g_NetWorkState;
  NetWorkRecord* record = nullptr;
  int handle = -1;
  // The listener, the oldest record, lies at the far end of the live list: looked at first, a burst of
  // accepts does not walk every connection for each one.
  NetWorkRecord* listener = state.initialised != 0 ? state.table[NETWORK_LISTENER_SLOT] : nullptr;
  if (listener != nullptr && listener->socket == static_cast<SOCKET>(socket)) {
    record = listener;
    handle = listener->link.handle;
  } else if (state.initialised != 0) {
    for (HandleLink* node = state.live.head.next; node != nullptr && node != &state.live.tail; node = node->next) {
      auto* candidate = static_cast<NetWorkRecord*>(node->data);
      if (candidate->socket == static_cast<SOCKET>(socket)) {
        record = candidate;
        handle = node->handle;
        break;
      }
    }
  }
  if (record == nullptr) {
    WriteLogText("通信エラー No.1\n");
    return 0;
  }
  int event = LowWord(static_cast<uintptr_t>(event_word));
  int error = HighWord(static_cast<uintptr_t>(event_word));
  if (record->udp != 0) {
    if (event == FD_READ) record->read_ready = 1;
    if (event == FD_WRITE) record->write_ready = 1;
    return 1;
  }
  switch (event) {
    case FD_READ: RecvSocket(handle); break;
    case FD_WRITE: SendSocket(handle); break;
    case FD_ACCEPT: return AcceptNetWork();
    case FD_CONNECT:
      if (error == 0) record->connected = 1;
      break;
    case FD_CLOSE:
      record->connected = 0;
      record->closed_state = 0;
      break;
    default: break;
  }
  return 1;
}

int ShutDownNetWork() {
  NetWorkState& state = g_NetWorkState;
  if (state.initialised == 0) return 0;
  WriteLogText("ネットワーク関連の終了処理を行います \n");
  for (int slot = 0; slot < NETWORK_TABLE_SIZE; ++slot) {
    NetWorkRecord* record = state.table[slot];
    if (record == nullptr) continue;
    int handle = NetWorkHandleOf(slot, record->check);
    if (record->udp != 0) {
      CloseUdpNetWorkHandle(handle);
    } else {
      CloseTcpNetWorkHandle(handle);
    }
  }
  if (state.window != nullptr) {
    PostMessageA(state.window, WM_CLOSE, 0, 0);
    if (state.window_destroyed == 0) PumpNetWorkMessages(0);
    // A pump on another thread cannot reach the window's messages; the window must not outlive the layer.
    if (state.window_destroyed == 0) DestroyWindow(state.window);
  }
  UnregisterNetWorkWindowClass();
  std::memset(&state, 0, sizeof state);
  WSACleanup();
  WriteLogText("ネットワーク関連の終了処理は完了しました\n");
  return 0;
}

}  // namespace tervalo
