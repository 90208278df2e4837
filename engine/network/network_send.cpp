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

// Sends the message's body from the ring's read offset, in two pieces across the ring's end; the bytes sent.
int SendBody(NetWorkRecord* record) {
  RingBuffer& ring = record->send_ring;
  WrapRingBufferOffsets(&ring);
  auto* at = reinterpret_cast<const char*>(ring.buffer);
  int count = static_cast<int>(record->send_length);
  if (ring.read_offset + count > ring.size) {
    int first = ring.size - ring.read_offset;
    int sent = platform::send(record->socket, at + ring.read_offset, first, 0);
    if (sent < 0) return 0;
    if (sent < first) {
      ring.read_offset += sent;
      return sent;
    }
    int second = platform::send(record->socket, at, count - first, 0);
    if (second < 0) {
      ring.read_offset = 0;
      return sent;
    }
    ring.read_offset = second;
    return sent + second;
  }
  int sent = platform::send(record->socket, at + ring.read_offset, count, 0);
  if (sent < 0) return 0;
  ring.read_offset += sent;
  return sent;
}

}  // namespace

int SendSocket(int handle) {
  NetWorkRecord* record = GetNetWorkRecord(handle);
  if (record == nullptr || g_send_guard != 0) return -1;
  g_send_guard = 1;
  PumpNetWorkMessages(0);
  int result = 0;
  record = GetNetWorkRecord(handle);
  if (record == nullptr || record->in_use == 0) {
    WriteLogText("有効なネットワークハンドルではありません in SendSocket\n");
    result = -1;
  } else if (record->error != 0) {
    WriteLogText("このネットワークハンドルにはエラーが発生しています in SendSocket\n");
    result = -1;
  } else if (record->framing != 0) {
    while (record->send_ring.data_bytes > 0 && SendHeader(record)) {
      int sent = SendBody(record);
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
