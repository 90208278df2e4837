// rect_rows.h -- runs a row loop over every row of a source and a destination rectangle.
#pragma once

#include <cstdint>

namespace tervalo {

template <class T, class... Extra>
T RowPixelOf(void (*)(T*, const T*, int, Extra...));

// kRow(d, s, width, extra...) for each of `height` rows, the rows `dst_pitch` and `src_pitch` bytes apart. Inlined
// with kRow into each build of a row loop, which then makes its build's choice once a rectangle.
template <auto kRow, class... Extra>
[[gnu::always_inline]] inline void EachRowOfRect(uint8_t* dst, int dst_pitch, const uint8_t* src, int src_pitch,
                                                 int width, int height, Extra... extra) {
  using T = decltype(RowPixelOf(kRow));
  for (int row = 0; row < height; ++row, dst += dst_pitch, src += src_pitch) {
    kRow(reinterpret_cast<T*>(dst), reinterpret_cast<const T*>(src), width, extra...);
  }
}

}  // namespace tervalo

// The rectangle's parameters and arguments, for the row-loop definitions.
#define TERVALO_RECT_PARAMS uint8_t* dst, int dst_pitch, const uint8_t* src, int src_pitch, int width, int height
#define TERVALO_RECT_ARGS dst, dst_pitch, src, src_pitch, width, height
