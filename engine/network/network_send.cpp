// network_send.cpp -- SendSocket: the send ring goes out as one length-prefixed message at a time.
#include "engine/core/log.h"
#include "engine/network/network_inner.h"

namespace tervalo {

using namespace platform;

namespace {

TransferGuard g_send_guard;

void LengthBytes(uint32_t length, char out[4]) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>(length >> (8 * i));
}

// A send that failed other than for want of room: the peer is gone or the socket broken, so nothing
// more will go out (a close need not wait for it).
void NoteSendFailure(NetWorkRecord* record) {
  if (platform::WSAGetLastError() != WSAEWOULDBLOCK) record->send_failed = 1;
}

// Sends the message's length header, or what is left of it; false when the body must wait.
bool SendHeader(NetWorkRecord* record) {
  char header[4];
  if (record->header_left > 0) {
    LengthBytes(record->send_length, header);
    int sent = platform::send(record->socket, header + 4 - record->header_left, record->header_left, 0);
    if (sent < 0) {
      NoteSendFailure(record);
      return false;
    }
    record->header_left -= sent;
    return record->header_left == 0;
  }
  if (record->send_length != 0) return true;
  record->send_length = static_cast<uint32_t>(record->send_ring.data_bytes);
  LengthBytes(record->send_length, header);
  int sent = platform::send(record->socket, header, 4, 0);
  if (sent < 0) {
    NoteSendFailure(record);
    record->send_length = 0;
    return false;
  }
  record->header_left = 4 - sent;
  return record->header_left == 0;
}

int SendPiece(SOCKET s, char* bytes, int count) { return platform::send(s, bytes, count, 0); }

// Sends the ring as messages while they go out whole (the guard is held).
int SendMessages(int handle) {
  int result = 0;
  NetWorkRecord* record = EnterTransfer(handle, "SendSocket", &result);
  if (record != nullptr && record->framing != 0) {
    while (record->send_ring.data_bytes > 0 && SendHeader(record)) {
      int sent = MoveThroughRing(record->socket, &record->send_ring, &record->send_ring.read_offset,
                                 static_cast<int>(record->send_length), SendPiece);
      if (sent == 0) NoteSendFailure(record);
      record->send_ring.data_bytes -= sent;
      record->send_length -= static_cast<uint32_t>(sent);
      PumpNetWorkMessages(0);
      record = GetNetWorkRecord(handle);
      if (record == nullptr || sent == 0 || record->send_length != 0) break;
    }
  }
  return result;
}

}  // namespace

int SendSocket(int handle) { return RunGuardedTransfer(&g_send_guard, handle, &SendMessages); }

}  // namespace tervalo
