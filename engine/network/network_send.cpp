// network_send.cpp -- SendSocket: the send ring goes out as one length-prefixed message at a time.
#include "engine/core/log.h"
#include "engine/network/network_inner.h"

namespace tervalo {

using namespace platform;

namespace {

int g_send_guard = 0;

void LengthBytes(uint32_t length, char out[4]) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>(length >> (8 * i));
}

// Sends the message's length header, or what is left of it; false when the body must wait.
bool SendHeader(NetWorkRecord* record) {
  char header[4];
  if (record->header_left > 0) {
    LengthBytes(record->send_length, header);
    int sent = platform::send(record->socket, header + 4 - record->header_left, record->header_left, 0);
    if (sent < 0) return false;
    record->header_left -= sent;
    return record->header_left == 0;
  }
  if (record->send_length != 0) return true;
  record->send_length = static_cast<uint32_t>(record->send_ring.data_bytes);
  LengthBytes(record->send_length, header);
  int sent = platform::send(record->socket, header, 4, 0);
  if (sent < 0) {
    record->send_length = 0;
    return false;
  }
  record->header_left = 4 - sent;
  return record->header_left == 0;
}

int SendPiece(SOCKET s, char* bytes, int count) { return platform::send(s, bytes, count, 0); }

}  // namespace

int SendSocket(int handle) {
  NetWorkRecord* record = GetNetWorkRecord(handle);
  if (record == nullptr || g_send_guard != 0) return -1;
  g_send_guard = 1;
  int result = 0;
  record = EnterTransfer(handle, "SendSocket", &result);
  if (record != nullptr && record->framing != 0) {
    while (record->send_ring.data_bytes > 0 && SendHeader(record)) {
      int sent = MoveThroughRing(record->socket, &record->send_ring, &record->send_ring.read_offset,
                                 static_cast<int>(record->send_length), SendPiece);
      record->send_ring.data_bytes -= sent;
      record->send_length -= static_cast<uint32_t>(sent);
      PumpNetWorkMessages(0);
      record = GetNetWorkRecord(handle);
      if (record == nullptr || sent == 0 || record->send_length != 0) break;
    }
  }
  g_send_guard = 0;
  return result;
}

}  // namespace tervalo
