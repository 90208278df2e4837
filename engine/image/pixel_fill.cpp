// pixel_fill.cpp -- wide aligned stores of one repeated pixel value.
#include "engine/image/pixel_fill.h"

#include <cstring>

#include "platform/kernel/row_loop_build.h"

namespace tervalo {

namespace {

// 32 bytes of pixels: one store on AVX2, two on the SSE2 baseline.
typedef uint32_t Block __attribute__((vector_size(32), may_alias));

// By reference: clang refuses a 32-byte vector passed by value into the baseline clone (its ABI differs).
[[gnu::always_inline]] inline void StoreBlock(uint8_t* at, const Block& value) {
  std::memcpy(at, &value, sizeof value);
}

// Fills `count` 32-bit words from `d`, which is 4-byte aligned. The first and last 32 bytes are written unaligned
// (overlapping the middle) so that the middle runs in aligned blocks, four at a time.
[[gnu::always_inline]] inline void FillWordsBody(uint32_t* d, size_t count, uint32_t value) {
  if (count < 8) {
    for (size_t i = 0; i < count; ++i) d[i] = value;
    return;
  }
  Block block = {value, value, value, value, value, value, value, value};
  uint8_t* begin = reinterpret_cast<uint8_t*>(d);
  uint8_t* end = begin + count * 4;
  StoreBlock(begin, block);
  StoreBlock(end - 32, block);
  uint8_t* p = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(begin) + 32) & ~uintptr_t{31});
  // The head store reached past p; aligned blocks from p while whole ones fit, the tail store ends it.
  Block* a = reinterpret_cast<Block*>(__builtin_assume_aligned(p, 32));
  while (reinterpret_cast<uint8_t*>(a + 4) <= end) {
    a[0] = block;
    a[1] = block;
    a[2] = block;
    a[3] = block;
    a += 4;
  }
  while (reinterpret_cast<uint8_t*>(a + 1) <= end) *a++ = block;
}

// One span from any address: a pixel address the pixel size does not divide takes the copy loop; 16-bit spans
// go two pixels a word from a 4-byte boundary.
[[gnu::always_inline]] inline void FillSpan(uint32_t* destination, size_t count, uint32_t value) {
  if ((reinterpret_cast<uintptr_t>(destination) & 3) != 0) {
    for (size_t i = 0; i < count; ++i) std::memcpy(destination + i, &value, 4);
    return;
  }
  FillWordsBody(destination, count, value);
}

[[gnu::always_inline]] inline void FillSpan(uint16_t* destination, size_t count, uint16_t value) {
  if ((reinterpret_cast<uintptr_t>(destination) & 1) != 0) {
    for (size_t i = 0; i < count; ++i) std::memcpy(destination + i, &value, 2);
    return;
  }
  if (count == 0) return;
  if ((reinterpret_cast<uintptr_t>(destination) & 3) != 0) {
    *destination++ = value;
    --count;
  }
  FillWordsBody(reinterpret_cast<uint32_t*>(destination), count / 2, value * 0x10001u);
  if ((count & 1) != 0) destination[count - 1] = value;
}

// `height` spans of `count` pixels, `pitch` bytes apart: the build is chosen once a rectangle.
template <class T>
[[gnu::always_inline]] inline void FillSpans(uint8_t* row, ptrdiff_t pitch, size_t count, int height, T value) {
  for (int y = 0; y < height; ++y, row += pitch) FillSpan(reinterpret_cast<T*>(row), count, value);
}

TERVALO_ROW_LOOP(FillSpans16, (uint8_t* row, ptrdiff_t pitch, size_t count, int height, uint16_t value),
                 (row, pitch, count, height, value), FillSpans)
TERVALO_ROW_LOOP(FillSpans32, (uint8_t* row, ptrdiff_t pitch, size_t count, int height, uint32_t value),
                 (row, pitch, count, height, value), FillSpans)

}  // namespace

void FillPixels16(uint16_t* destination, size_t count, uint16_t value) {
  FillSpans16(reinterpret_cast<uint8_t*>(destination), 0, count, 1, value);
}

void FillPixels32(uint32_t* destination, size_t count, uint32_t value) {
  FillSpans32(reinterpret_cast<uint8_t*>(destination), 0, count, 1, value);
}

void FillPixelRows(uint8_t* row, ptrdiff_t pitch, int width, int height, int bytes, uint32_t value) {
  if (width <= 0 || height <= 0) return;
  size_t span = static_cast<size_t>(width);
  // Rows that touch are one span.
  if (pitch == static_cast<ptrdiff_t>(span) * bytes) {
    span *= static_cast<size_t>(height);
    height = 1;
  }
  switch (bytes) {
    case 1:
      for (int y = 0; y < height; ++y, row += pitch) std::memset(row, static_cast<int>(value & 0xFF), span);
      break;
    case 2: FillSpans16(row, pitch, span, height, static_cast<uint16_t>(value)); break;
    case 4: FillSpans32(row, pitch, span, height, value); break;
    default: break;
  }
}

}  // namespace tervalo
