// loader_input.h -- what every decoder needs from its stream: exact reads, sizes, and the size cap.
#pragma once

#include <cstdint>

#include "engine/file/file_table.h"

namespace tervalo {

// The most pixel bytes a decoder allocates for one image (8192 x 8192 ARGB8888).
inline constexpr int64_t IMAGE_BYTES_LIMIT = int64_t{1} << 28;

// true when all count bytes were read.
inline bool ReadStreamBytes(StreamReader* reader, void* buffer, int64_t count) {
  if (count < 0 || count > INT32_MAX) return false;
  if (count == 0) return true;
  return reader->ops.ReadProc(buffer, 1, static_cast<unsigned>(count), reader->stream) == count;
}

// Bytes from the current position to the end; the position is kept.
inline int64_t RemainingStreamBytes(StreamReader* reader) {
  int position = reader->ops.TellProc(reader->stream);
  if (position < 0 || reader->ops.SeekProc(reader->stream, 0, 2) != 0) return -1;
  int end = reader->ops.TellProc(reader->stream);
  reader->ops.SeekProc(reader->stream, position, 0);
  return end < position ? -1 : int64_t{end} - position;
}

// width x height x bytes in 64 bits; -1 unless both sizes are positive and the product within the cap.
inline int64_t ImageBytes(int64_t width, int64_t height, int64_t bytes_per_pixel) {
  if (width <= 0 || height <= 0 || bytes_per_pixel <= 0) return -1;
  if (width > IMAGE_BYTES_LIMIT || height > IMAGE_BYTES_LIMIT) return -1;
  int64_t total = width * height * bytes_per_pixel;
  return total > IMAGE_BYTES_LIMIT ? -1 : total;
}

inline uint16_t ReadLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t ReadLe32(const uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace tervalo
