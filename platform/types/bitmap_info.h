// bitmap_info.h -- the Windows-shaped bitmap header, colour table and compression codes, as files and GDI carry them.
#pragma once

#include <cstdint>

namespace tervalo::platform {

struct BITMAPINFOHEADER {
  uint32_t biSize;
  int32_t biWidth;
  int32_t biHeight;
  uint16_t biPlanes;
  uint16_t biBitCount;
  uint32_t biCompression;
  uint32_t biSizeImage;
  int32_t biXPelsPerMeter;
  int32_t biYPelsPerMeter;
  uint32_t biClrUsed;
  uint32_t biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

inline constexpr uint32_t BI_RGB = 0;
inline constexpr uint32_t BI_RLE8 = 1;
inline constexpr uint32_t BI_RLE4 = 2;
inline constexpr uint32_t BI_BITFIELDS = 3;

// One colour-table entry, its bytes in the order they lie in a file.
struct RGBQUAD {
  uint8_t rgbBlue;
  uint8_t rgbGreen;
  uint8_t rgbRed;
  uint8_t rgbReserved;
};
static_assert(sizeof(RGBQUAD) == 4);

inline constexpr int BITMAP_COLOR_TABLE_SIZE = 256;

// The header and its colour table, room for the largest palette. With BI_BITFIELDS the first three entries
// carry the red, green and blue masks instead of colours.
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[BITMAP_COLOR_TABLE_SIZE];
};
static_assert(sizeof(BITMAPINFO) == 40 + 4 * BITMAP_COLOR_TABLE_SIZE);

// A 40-byte header with one plane and an empty colour table; a negative height is a top-down image.
BITMAPINFO MakeBitmapInfo(int width, int height, int bit_count, uint32_t compression);
// The same with BI_BITFIELDS and the red, green and blue masks in the colour table's first three entries.
BITMAPINFO MakeBitfieldsInfo(int width, int height, int bit_count, uint32_t red, uint32_t green, uint32_t blue);
// The mask of channel 0 (red), 1 (green) or 2 (blue) as the colour table carries it.
uint32_t BitfieldMask(const BITMAPINFO& info, int channel);

}  // namespace tervalo::platform
