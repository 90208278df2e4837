// color_layout.h -- the pixel-format descriptor of every pixel buffer, and pixel codes of a layout.
#pragma once

#include <cstdint>

namespace tervalo {

enum BlockCompression {
  BLOCK_COMPRESSION_NONE = 0,
  BLOCK_COMPRESSION_DXT1 = 1,
  BLOCK_COMPRESSION_DXT2 = 2,
  BLOCK_COMPRESSION_DXT3 = 3,
  BLOCK_COMPRESSION_DXT4 = 4,
  BLOCK_COMPRESSION_DXT5 = 5,
};

// One palette entry in the order the bytes lie in memory (the GDI RGBQUAD order).
struct PaletteEntry {
  uint8_t blue;
  uint8_t green;
  uint8_t red;
  uint8_t reserved;  // normally 0; read back as alpha by ReadGraphImagePixel
};

struct ColorLayout {
  uint16_t bits_per_pixel;   // 8, 16, 24, 32; 4 (DXT1) or 8 (DXT2..5) for blocks
  uint16_t bytes_per_pixel;  // 1 means 8-bit indices into the palette
  uint8_t red_width;
  uint8_t green_width;
  uint8_t blue_width;
  uint8_t alpha_width;  // 0: no alpha
  uint8_t red_lowest_bit;
  uint8_t green_lowest_bit;
  uint8_t blue_lowest_bit;
  uint8_t alpha_lowest_bit;
  uint32_t red_mask;
  uint32_t green_mask;
  uint32_t blue_mask;
  uint32_t alpha_mask;
  uint32_t spare_mask;  // bits of no channel; ComposePixelCode sets them in multi-byte codes
  PaletteEntry palette[256];
  uint8_t spare_lowest_bit;
  uint8_t spare_width;
  int32_t block_compression;  // BlockCompression
};

int MakePaletteColorLayout(ColorLayout* layout);
int MakeXrgb8ColorLayout(ColorLayout* layout);
int MakeArgb8ColorLayout(ColorLayout* layout);
int MakeRgb24ColorLayout(ColorLayout* layout);
int MakeGrayColorLayout(ColorLayout* layout);
int MakeColorLayoutFromMasks(ColorLayout* layout, int bits_per_pixel, uint32_t red_mask, uint32_t green_mask,
                             uint32_t blue_mask, uint32_t alpha_mask);
ColorLayout* UpdateColorLayoutSpareMask(ColorLayout* layout);

// Colour (each 0..255) to a pixel code of the layout; for 1-byte layouts the nearest palette index.
uint32_t ComposePixelCode(const ColorLayout* layout, int red, int green, int blue, int alpha);
// Pixel code to colour scaled to 0..255; null outputs are skipped.
int SplitPixelCode(const ColorLayout* layout, uint32_t code, int* red, int* green, int* blue, int* alpha);

}  // namespace tervalo
