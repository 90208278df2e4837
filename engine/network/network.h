// network.h -- TCP connection handles with receive and send rings, length-framed messages, socket events.
#pragma once

#include <cstdint>

#include "engine/core/handle_table.h"
#include "engine/core/ring_buffer.h"
#include "platform/winsock/winsock.h"

namespace tervalo {

inline constexpr int NETWORK_CONNECTION_SLOTS = 8192;
inline constexpr int NETWORK_LISTENER_SLOT = 8192;  // the listening socket's record
inline constexpr int NETWORK_TABLE_SIZE = 8193;
// A peer announces a length in 32 bits; more than this is a broken or hostile peer, not a message.
inline constexpr uint32_t NETWORK_MESSAGE_LIMIT = 16u << 20;

struct NetWorkRecord {
  int32_t udp;
  int32_t in_use;
  int32_t error;
  int32_t connected;
  int32_t closed_state;
  int32_t framing;
  int32_t auto_close;
  int32_t check;
  platform::SOCKET socket;
  int32_t pending_receive;  // body bytes of the current message still to come; 0: a length header is next
  RingBuffer receive_ring;
  int32_t message_size;
  int32_t total_received;   // body bytes of complete messages
  RingBuffer send_ring;
  uint32_t send_length;     // header of the message being sent; 0: none begun
  int32_t header_left;
  uint8_t peer_address[4];
  int32_t peer_port;        // network byte order
  int32_t read_ready;
  int32_t write_ready;
  int32_t send_failed;      // a send failed other than for want of room: nothing more can go out
  HandleLink link;
};

struct NetWorkState {
  HandleTable<NetWorkRecord, HANDLE_KIND_NETWORK, NETWORK_TABLE_SIZE> sockets;
  HandleLinkList live;
  int32_t initialised;
  platform::HWND window;
  int32_t framing_off;
  int32_t auto_close_off;
  int32_t window_destroyed;
  int32_t accept_refused;   // a pending connection found no slot: the listener is re-armed once one is free
};

extern NetWorkState g_NetWorkState;

int AcceptNetWork();
int RecvSocket(int handle);
int SendSocket(int handle);
int CloseTcpNetWorkHandle(int handle);
int CloseUdpNetWorkHandle(int handle);
int PumpNetWorkMessages(int auto_close);
int ShutDownNetWork();
int DispatchSocketEvent(platform::WPARAM socket, platform::LPARAM event_word);
int WriteNetWorkErrorLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Creators of our own, so the machinery can be reached: start the layer (WinSock and its message window),
// listen on a port of 127.0.0.1 or any address (the record in the listener slot), connect to an IPv4
// address, queue a message and take received bytes. Each returns -1 on failure.
int StartNetWork();
int StartListenNetWork(uint32_t ipv4_host_order, int port);
int ConnectNetWork(uint32_t ipv4_host_order, int port);
int NetWorkSend(int handle, const void* data, int size);
int NetWorkRecv(int handle, void* buffer, int size);
// Bytes of complete messages waiting in the receive ring, or -1.
int GetNetWorkDataLength(int handle);
// The record behind a valid handle (any kind of use), or null.
NetWorkRecord* GetNetWorkRecord(int handle);

}  // namespace tervalo
