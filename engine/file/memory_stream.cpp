// memory_stream.cpp -- read-only streams over a caller's block of memory, and their stream set.
#include <cstring>

#include "engine/core/tracked_memory.h"
#include "engine/file/file_table.h"

namespace tervalo {
namespace {

// Each thunk below casts the untyped stream pointer back to a MemoryStream so the generic stream
// table can drive these functions, and passes the result through unchanged.
int TellMemory(void* s) { return TellMemoryStream(static_cast<MemoryStream*>(s)); }
int SeekMemory(void* s, int offset, int origin) { return SeekMemoryStream(static_cast<MemoryStream*>(s), offset, origin); }
int ReadMemory(void* buffer, unsigned size, unsigned count, void* s) {
  return ReadMemoryStream(buffer, size, count, static_cast<MemoryStream*>(s));
}
int CheckMemoryEnd(void* s) { return CheckMemoryStreamEnd(static_cast<MemoryStream*>(s)); }
int CheckMemoryIdle(void* s) { return CheckMemoryStreamIdle(static_cast<MemoryStream*>(s)); }
int CloseMemory(void* s) { return CloseMemoryStream(static_cast<MemoryStream*>(s)); }

// The entries are positional, so they must follow the member order of StreamOps.
const StreamOps g_memory_stream_ops = {TellMemory, SeekMemory, ReadMemory, CheckMemoryEnd, CheckMemoryIdle, CloseMemory};

}  // namespace

const StreamOps* GetMemoryStreamOps() { return &g_memory_stream_ops; }

// Only the pointer is kept, so the caller's memory must outlive the stream. The zeroed allocation
// starts position and end_flag at 0, and a negative size becomes 0, which makes every read set
// end_flag.
MemoryStream* OpenMemoryStream(const void* data, int size) {
  auto* stream = static_cast<MemoryStream*>(AllocTrackedMemoryZeroed(sizeof(MemoryStream), __FILE__, __LINE__));
  if (stream == nullptr) return nullptr;
  stream->data = static_cast<const uint8_t*>(data);
  stream->size = size < 0 ? 0 : size;
  return stream;
}

// Frees only the stream record, never the caller's data.
int CloseMemoryStream(MemoryStream* stream) {
  FreeTrackedMemory(stream);
  return 0;
}

int TellMemoryStream(MemoryStream* stream) { return stream->position; }

// Origin 1 counts from the position, 2 from the size, and anything else from 0. Out-of-range
// targets are clamped, not refused: with size 10 and position 4, Seek(8, 1) gives 12, which is
// clamped to 10. The result is always 0, and end_flag is always cleared.
int SeekMemoryStream(MemoryStream* stream, int offset, int origin) {
  // The sum is kept in 64 bits so adding a large offset to position or size cannot overflow int.
  int64_t target = offset;
  if (origin == 1) target += stream->position;
  if (origin == 2) target += stream->size;
  if (target > stream->size) target = stream->size;
  if (target < 0) target = 0;
  stream->position = static_cast<int>(target);
  stream->end_flag = 0;
  return 0;
}

// Whole elements only, as every file read of the engine: a trailing partial element is left
// unread (the caller may read it with a smaller element size) and ends the stream.
int ReadMemoryStream(void* buffer, unsigned element_size, unsigned element_count, MemoryStream* stream) {
  if (stream->position >= stream->size) {
    stream->end_flag = 1;
    return 0;
  }
  // Reached only while data remains, so a zero size or count returns 0 without setting end_flag.
  if (element_size == 0 || element_count == 0) return 0;
  uint64_t left = static_cast<uint64_t>(stream->size - stream->position);
  uint64_t count = element_count;
  // For example, with 10 bytes left, element size 4 and count 5, the 20 requested bytes exceed 10,
  // so count becomes 2 and 8 bytes are copied.
  if (uint64_t{element_size} * count > left) count = left / element_size;
  // Even one element is larger than what is left.
  if (count == 0) {
    stream->end_flag = 1;
    return 0;
  }
  size_t bytes = static_cast<size_t>(uint64_t{element_size} * count);
  std::memcpy(buffer, stream->data + stream->position, bytes);
  stream->position += static_cast<int>(bytes);
  stream->end_flag = 0;
  return static_cast<int>(count);
}

int CheckMemoryStreamEnd(MemoryStream* stream) { return stream->end_flag; }

// Reads finish before they return, so the stream is always idle.
int CheckMemoryStreamIdle(MemoryStream* /*stream*/) { return 1; }

}  // namespace tervalo
