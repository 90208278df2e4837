// network_start.cpp -- starting the layer and the creators that reach it: listener, connect, message in and out.
#include <cstring>

#include "engine/core/log.h"
#include "engine/core/text.h"
#include "engine/core/tracked_memory.h"
#include "engine/network/network_inner.h"

namespace tervalo {

using namespace platform;

namespace {

// Window class name: StartNetWork registers it and creates the message window from it, and
// UnregisterNetWorkWindowClass removes it.
constexpr const char* kWindowClass = "TervaloNetWorkWindow";

// Socket notifications requested through WSAAsyncSelect arrive as MSG_SOCKET_EVENT and go to
// DispatchSocketEvent, whose result becomes the procedure's return value.
LRESULT NetWorkWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == MSG_SOCKET_EVENT) return DispatchSocketEvent(wParam, lParam);
  if (message == WM_DESTROY) {
    // WM_DESTROY only records the destruction in the shared state and returns 0 without default
    // processing.
    g_NetWorkState.window_destroyed = 1;
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// Both values are given in host order and converted here: address 0x7F000001 with port 8080 comes
// out in network byte order, and the port is cut to 16 bits, so 70000 becomes 4464.
sockaddr_in Address(uint32_t ipv4_host_order, int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(ipv4_host_order);
  address.sin_port = htons(static_cast<uint16_t>(port));
  return address;
}

// A new record in the slot around a fresh TCP socket registered for the events; -1 (nothing kept) on failure.
int OpenRecord(int slot, long events, NetWorkRecord** out) {
  // The slot gets its record before the socket exists, so every failure below must drop the slot
  // again to leave nothing behind.
  NetWorkRecord* record = NewNetWorkRecord(slot);
  if (record == nullptr) return -1;
  record->socket = platform::socket(AF_INET, SOCK_STREAM, 0);
  // WSAAsyncSelect also puts the socket into non-blocking mode; this is why ConnectNetWork must
  // accept WSAEWOULDBLOCK.
  if (record->socket == INVALID_SOCKET ||
      WSAAsyncSelect(record->socket, g_NetWorkState.window, MSG_SOCKET_EVENT, events) == SOCKET_ERROR) {
    WriteNetWorkErrorLog("ソケットの作成に失敗しました");
    DropNetWorkRecord(slot);
    return -1;
  }
  *out = record;
  return 0;
}

}  // namespace

// Only the class is removed here; the window and Winsock are not touched.
void UnregisterNetWorkWindowClass() { UnregisterClassA(kWindowClass); }

// Returns 0 at once when already started. The order is fixed: Winsock, then the class, then the
// zeroed state, then the window.
int StartNetWork() {
  NetWorkState& state = g_NetWorkState;
  if (state.initialised != 0) return 0;
  // A failed WSAStartup returns -1 before anything is registered or cleared.
  if (WSAStartup() != 0) return -1;
  WNDCLASSEXA window_class{0, NetWorkWindowProc, kWindowClass};
  RegisterClassExA(&window_class);  // already there from an earlier start: the same procedure
  // Zeroing must come before the window is created, because it would otherwise wipe the handle
  // stored below; it also clears flags left from an earlier run.
  std::memset(&state, 0, sizeof state);
  InitHandleLinkList(&state.live.head, &state.live.tail);
  state.window = CreateMessageWindowA(kWindowClass);
  // On failure Winsock is released, but the class stays registered and initialised stays 0, so a
  // later call starts over.
  if (state.window == nullptr) {
    WSACleanup();
    return -1;
  }
  state.initialised = 1;
  return 0;
}

// Only one listener can exist, in its fixed slot; -1 if the layer is not started or that slot is
// already taken.
int StartListenNetWork(uint32_t ipv4_host_order, int port) {
  NetWorkState& state = g_NetWorkState;
  if (state.initialised == 0 || state.sockets.slots[NETWORK_LISTENER_SLOT] != nullptr) return -1;
  NetWorkRecord* record = nullptr;
  if (OpenRecord(NETWORK_LISTENER_SLOT, NETWORK_LISTENER_EVENTS, &record) != 0) return -1;
  sockaddr_in address = Address(ipv4_host_order, port);
  // Bind and then listen with a backlog of 128; if either fails, the record and its socket are
  // dropped.
  if (platform::bind(record->socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      platform::listen(record->socket, 128) != 0) {
    WriteNetWorkErrorLog("待ち受けの開始に失敗しました");
    DropNetWorkRecord(NETWORK_LISTENER_SLOT);
    return -1;
  }
  // Called only once the record is fully set up, before the handle is formed from the record's
  // check value.
  CommitNetWorkCheck();
  return NetWorkHandleOf(NETWORK_LISTENER_SLOT, record->check);
}

int ConnectNetWork(uint32_t ipv4_host_order, int port) {
  NetWorkState& state = g_NetWorkState;
  if (state.initialised == 0) return -1;
  // The first free connection slot; -1 when every slot is in use.
  int slot = FirstFreeSlot(state.sockets, NETWORK_CONNECTION_SLOTS);
  if (slot < 0) return -1;
  NetWorkRecord* record = nullptr;
  if (OpenRecord(slot, FD_READ | FD_WRITE | FD_CLOSE | FD_CONNECT, &record) != 0) return -1;
  sockaddr_in address = Address(ipv4_host_order, port);
  // The socket is non-blocking, so a connect still in progress fails with WSAEWOULDBLOCK and
  // counts as success; completion arrives later as FD_CONNECT through the window procedure.
  if (platform::connect(record->socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 &&
      WSAGetLastError() != WSAEWOULDBLOCK) {
    WriteNetWorkErrorLog("接続に失敗しました");
    DropNetWorkRecord(slot);
    return -1;
  }
  // The peer address and port are kept in network byte order, exactly as they were sent to
  // connect.
  std::memcpy(record->peer_address, &address.sin_addr, 4);
  record->peer_port = address.sin_port;
  CommitNetWorkCheck();
  return NetWorkHandleOf(slot, record->check);
}

// Succeeds once the data is queued, not once it is sent. Rejects UDP and errored records, negative
// sizes, and null data with a positive size; a size of 0 returns 0 without touching the ring.
int NetWorkSend(int handle, const void* data, int size) {
  NetWorkRecord* record = GetNetWorkRecord(handle);
  if (record == nullptr || record->udp != 0 || record->error != 0 || size < 0 || (size > 0 && data == nullptr))
    return -1;
  if (size == 0) return 0;
  // When the ring cannot take the data, -1 is returned and SendSocket is not called.
  if (WriteRingBuffer(&record->send_ring, data, size) != 0) return -1;
  SendSocket(handle);
  return 0;
}

// The count of received bytes not yet taken by NetWorkRecv; -1 for a handle that does not resolve.
int GetNetWorkDataLength(int handle) {
  NetWorkRecord* record = GetNetWorkRecord(handle);
  return record == nullptr ? -1 : record->total_received;
}

// Reads exactly size bytes or nothing: with 10 bytes waiting, asking for 12 returns -1, and asking
// for 4 leaves 6.
int NetWorkRecv(int handle, void* buffer, int size) {
  NetWorkRecord* record = GetNetWorkRecord(handle);
  if (record == nullptr || size < 0 || size > record->total_received || (size > 0 && buffer == nullptr)) return -1;
  if (ReadRingBuffer(&record->receive_ring, buffer, size, 0) != 0) return -1;
  // The count drops only after the ring read has succeeded, so a failed read leaves it unchanged.
  record->total_received -= size;
  return 0;
}

}  // namespace tervalo
