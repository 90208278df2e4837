// graph_image_pixel.cpp -- reads and writes single pixels of a GraphImage in its own layout.
#include "engine/image/graph_image.h"
#include "engine/image/pixel_access.h"

namespace tervalo {
namespace {

// A field moved so that its top bit lands on bit 7 of an 8-bit slot (wider fields keep their top 8 bits).
uint32_t FieldAtTopOfByte(uint32_t value, uint32_t mask, int lowest_bit, int width) {
  uint32_t field = (value & mask) >> lowest_bit;
  return width <= 8 ? field << (8 - width) : field >> (width - 8);
}

uint8_t* PixelAddress(const GraphImage* image, int x, int y) {
  return image->pixels + static_cast<intptr_t>(y) * image->pitch +
         static_cast<intptr_t>(x) * image->layout.bytes_per_pixel;
}

// Block-compressed images are expanded first; then the point must lie inside the image.
int PreparePixelAccess(GraphImage* image, int x, int y) {
  if (DecompressGraphImageBlocks(image) != 0) return -1;
  if (static_cast<unsigned>(x) >= static_cast<unsigned>(image->width) ||
      static_cast<unsigned>(y) >= static_cast<unsigned>(image->height) || image->pixels == nullptr) {
    return -1;
  }
  return 0;
}

}  // namespace

uint32_t ReadPixelAsArgb(const GraphImage* image, int x, int y) {
  if (image->pixels == nullptr) return 0;
  const ColorLayout& l = image->layout;
  const uint8_t* p = PixelAddress(image, x, y);
  uint32_t v = l.bytes_per_pixel == 1 ? LoadPaletteWord(l.palette, p[0]) : LoadPixel(p, l.bytes_per_pixel);
  uint32_t result = FieldAtTopOfByte(v, l.blue_mask, l.blue_lowest_bit, l.blue_width) |
                    FieldAtTopOfByte(v, l.green_mask, l.green_lowest_bit, l.green_width) << 8 |
                    FieldAtTopOfByte(v, l.red_mask, l.red_lowest_bit, l.red_width) << 16;
  if (l.alpha_width != 0) result |= FieldAtTopOfByte(v, l.alpha_mask, l.alpha_lowest_bit, l.alpha_width) << 24;
  return result;
}

int WriteGraphImagePixel(GraphImage* image, int x, int y, int red, int green, int blue, int alpha) {
  if (PreparePixelAccess(image, x, y) != 0) return -1;
  uint32_t code = ComposePixelCode(&image->layout, red, green, blue, alpha);
  StorePixel(PixelAddress(image, x, y), image->layout.bytes_per_pixel, code);
  return 0;
}

int ReadGraphImagePixel(GraphImage* image, int x, int y, int* red, int* green, int* blue, int* alpha) {
  if (PreparePixelAccess(image, x, y) != 0) return -1;
  const ColorLayout& l = image->layout;
  const uint8_t* p = PixelAddress(image, x, y);
  if (l.bytes_per_pixel == 1) {
    const PaletteEntry& e = l.palette[p[0]];
    if (red) *red = e.red;
    if (green) *green = e.green;
    if (blue) *blue = e.blue;
    if (alpha) *alpha = e.reserved;
    return 0;
  }
  SplitPixelCode(&l, LoadPixel(p, l.bytes_per_pixel), red, green, blue, alpha);
  return 0;
}

}  // namespace tervalo
