// pixel_fill.h -- fills spans and rectangles of pixels with one value, at the store speed of the machine.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tervalo {

void FillPixels16(uint16_t* destination, size_t count, uint16_t value);
void FillPixels32(uint32_t* destination, size_t count, uint32_t value);

// `height` rows of `width` pixels of `bytes` (1, 2 or 4) each, `pitch` bytes apart.
void FillPixelRows(uint8_t* row, ptrdiff_t pitch, int width, int height, int bytes, uint32_t value);

}  // namespace tervalo
