// network_ring_io.cpp -- moving bytes between a socket and a ring, across the ring's end in two pieces.
#include "engine/network/network_inner.h"

namespace tervalo {

int MoveThroughRing(platform::SOCKET s, RingBuffer* ring, int32_t* offset, int count, SocketPiece piece) {
  WrapRingBufferOffsets(ring);
  auto* bytes = reinterpret_cast<char*>(ring->buffer);
  if (*offset + count > ring->size) {
    int first = ring->size - *offset;
    int moved = piece(s, bytes + *offset, first);
    if (moved <= 0) return 0;
    *offset += moved;
    if (moved < first) return moved;
    int second = piece(s, bytes, count - first);
    if (second <= 0) {
      *offset = 0;
      return moved;
    }
    *offset = second;
    return moved + second;
  }
  int moved = piece(s, bytes + *offset, count);
  if (moved <= 0) return 0;
  *offset += moved;
  return moved;
}

}  // namespace tervalo
