// network_receive.cpp -- RecvSocket: length headers and bodies from the socket into the receive ring.
#include <algorithm>

#include "engine/core/log.h"
#include "engine/network/network_inner.h"

namespace tervalo {

using namespace platform;

namespace {

TransferGuard g_receive_guard;

enum class Step { Next, Stop, Failed };

int ReceivePiece(SOCKET s, char* bytes, int count) { return platform::recv(s, bytes, count, 0); }

// Takes a whole 4-byte header when one is there; a partial header stays in the socket for a later event.
Step ReadHeader(NetWorkRecord* record) {
  unsigned char header[4];
  if (platform::recv(record->socket, reinterpret_cast<char*>(header), 4, MSG_PEEK) < 4) return Step::Stop;
  if (platform::recv(record->socket, reinterpret_cast<char*>(header), 4, 0) < 4) return Step::Stop;
  uint32_t length = header[0] | header[1] << 8 | header[2] << 16 | static_cast<uint32_t>(header[3]) << 24;
  if (length > NETWORK_MESSAGE_LIMIT) {
    WriteLogFormat("受信データのサイズが大きすぎます(データサイズ %u byte)", length);
    record->error = 1;
    return Step::Failed;
  }
  record->pending_receive = static_cast<int32_t>(length);
  record->message_size = static_cast<int32_t>(length);
  return Step::Next;
}

// Takes whole headers and what has arrived of bodies while messages complete (the guard is held).
int ReceiveMessages(int handle) {
  int result = 0;
  NetWorkRecord* record = EnterTransfer(handle, "RecvSocket", &result);
  if (record != nullptr && record->framing != 0) {
    for (;;) {
      if (record->pending_receive == 0) {
        Step step = ReadHeader(record);
        if (step == Step::Failed) result = -1;
        if (step != Step::Next) break;
        if (record->pending_receive == 0) continue;  // an empty message is complete with its header
      }
      // The ring grows by what has arrived, never by what the peer announced.
      unsigned long waiting = 0;
      if (ioctlsocket(record->socket, FIONREAD_COMMAND, &waiting) != 0 || waiting == 0) break;
      int count = static_cast<int>(std::min<unsigned long>(waiting, static_cast<unsigned long>(record->pending_receive)));
      if (ReserveRingBuffer(&record->receive_ring, count) != 0) {
        WriteLogFormat("受信データを保存するリングバッファのリサイズに失敗しました(データサイズ %d byte)",
                       record->pending_receive);
        record->error = 1;
        result = -1;
        break;
      }
      int received = MoveThroughRing(record->socket, &record->receive_ring, &record->receive_ring.write_offset, count,
                                     ReceivePiece);
      if (received == 0) break;
      record->receive_ring.data_bytes += received;
      record->pending_receive -= received;
      if (record->pending_receive == 0) record->total_received += record->message_size;
      PumpNetWorkMessages(0);
      record = GetNetWorkRecord(handle);
      if (record == nullptr || record->pending_receive != 0) break;
    }
  }
  return result;
}

}  // namespace

int RecvSocket(int handle) { return RunGuardedTransfer(&g_receive_guard, handle, &ReceiveMessages); }

}  // namespace tervalo
