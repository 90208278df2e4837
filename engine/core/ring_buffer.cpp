// ring_buffer.cpp -- the growable byte ring: folding offsets, reserving room and reading.
#include "engine/core/ring_buffer.h"

#include <climits>

#include "engine/core/log.h"
#include "engine/core/text.h"
#include "engine/core/tracked_memory.h"

namespace tervalo {

// An offset equal to size means the end was reached exactly. Folding it to 0 keeps both offsets
// below size before a reserve or a read.
int WrapRingBufferOffsets(RingBuffer* ring) {
  if (ring->read_offset == ring->size) ring->read_offset = 0;
  if (ring->write_offset == ring->size) ring->write_offset = 0;
  return 0;
}

int ReserveRingBuffer(RingBuffer* ring, int bytes_to_add) {
  WrapRingBufferOffsets(ring);
  const int64_t stored = ring->data_bytes;
  // No growth is needed when the stored and added bytes fit, for example size 1000 with 600 stored
  // and 400 added.
  if (static_cast<int64_t>(ring->size) >= stored + bytes_to_add) return 0;

  // Computed in 64 bits; a size the ring's int fields cannot hold fails like a full heap.
  const int64_t new_size = static_cast<int64_t>(bytes_to_add) + stored * 3 / 2 + 1000;
  // For example, 600 stored and 500 to add give 500 + 900 + 1000 = 2400 bytes.
  auto* storage = new_size <= INT_MAX ? static_cast<uint8_t*>(AllocTrackedMemory(new_size, "", 0)) : nullptr;
  if (storage == nullptr) {
    // The ring keeps its storage and data: the caller may retry or drain it.
    WriteLogFormat("リングバッファの再確保に失敗しました(確保しようとしたサイズ %lld byte)", static_cast<long long>(new_size));
    return -1;
  }

  // The data is unwrapped into the new storage, starting with the part from read_offset to the
  // end. For example, with size 10, read offset 7 and 5 stored, first is 3 and 2 bytes follow from
  // 0. The data then starts at 0, which is why write_offset becomes data_bytes.
  if (stored > 0) {
    const int64_t first = ring->read_offset + stored > ring->size ? ring->size - ring->read_offset : stored;
    CopyBytes(storage, ring->buffer + ring->read_offset, first);
    CopyBytes(storage + first, ring->buffer, stored - first);
  }
  FreeTrackedMemory(ring->buffer);
  ring->buffer = storage;
  ring->size = static_cast<int32_t>(new_size);
  ring->read_offset = 0;
  ring->write_offset = ring->data_bytes;
  return 0;
}

int ReadRingBuffer(RingBuffer* ring, void* destination, int count, int peek) {
  // A count larger than the stored bytes fails before anything is copied or moved.
  if (count < 0 || ring->data_bytes < count) return -1;
  WrapRingBufferOffsets(ring);
  if (count == 0) return 0;
  auto* out = static_cast<uint8_t*>(destination);
  if (static_cast<int64_t>(ring->read_offset) + count > ring->size) {
    const int first = ring->size - ring->read_offset;
    CopyBytes(out, ring->buffer + ring->read_offset, first);
    CopyBytes(out + first, ring->buffer, count - first);
    // A nonzero peek copies the bytes but leaves the offsets and the count unchanged.
    if (peek == 0) {
      ring->data_bytes -= count;
      ring->read_offset = ring->read_offset + count - ring->size;
    }
  } else {
    CopyBytes(out, ring->buffer + ring->read_offset, count);
    if (peek == 0) {
      ring->read_offset += count;
      ring->data_bytes -= count;
    }
  }
  return 0;
}

int WriteRingBuffer(RingBuffer* ring, const void* source, int count) {
  if (count < 0 || ReserveRingBuffer(ring, count) != 0) return -1;
  if (count == 0) return 0;
  // The write splits at the end of storage. Reserve has already ensured that the wrapped remainder
  // fits before read_offset.
  const int first = ring->write_offset + count > ring->size ? ring->size - ring->write_offset : count;
  CopyBytes(ring->buffer + ring->write_offset, source, first);
  CopyBytes(ring->buffer, static_cast<const uint8_t*>(source) + first, count - first);
  ring->write_offset = first == count ? ring->write_offset + count : count - first;
  ring->data_bytes += count;
  return 0;
}

// Every field is reset, so the ring reads as empty with size 0.
int FreeRingBuffer(RingBuffer* ring) {
  FreeTrackedMemory(ring->buffer);
  ring->buffer = nullptr;
  ring->read_offset = 0;
  ring->write_offset = 0;
  ring->data_bytes = 0;
  ring->size = 0;
  return 0;
}

}  // namespace tervalo
