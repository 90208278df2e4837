// graph_image.cpp -- creates and frees GraphImage records and works on whole images: clear, mirror, turn,
// halve, describe as a DIB, copy and scale rectangles.
#include "engine/image/graph_image.h"

#include <cstring>

#include "engine/core/tracked_memory.h"
#include "engine/image/convert_pixels.h"
#include "engine/image/mip_chain.h"
#include "engine/image/pixel_access.h"

namespace tervalo {
namespace {

// The product is taken in 64 bits, and negative sizes return null without allocating.
uint8_t* AllocPixels(int64_t pitch, int height) {
  if (pitch < 0 || height < 0) return nullptr;
  return static_cast<uint8_t*>(AllocTrackedMemory(pitch * height, "", 0));
}

// Casting y to intptr_t keeps y * pitch from overflowing int.
uint8_t* RowOf(const GraphImage* image, int y) { return image->pixels + static_cast<intptr_t>(y) * image->pitch; }

// bytes must be at most 4, the size of t; both callers return early for bytes outside 1..4.
void SwapPixels(uint8_t* a, uint8_t* b, int bytes) {
  uint8_t t[4];
  std::memcpy(t, a, bytes);
  std::memcpy(a, b, bytes);
  std::memcpy(b, t, bytes);
}

// With an odd width, the middle pixel stays where it is.
void ReverseRow(uint8_t* row, int width, int bytes) {
  for (int i = 0; i < width / 2; ++i) SwapPixels(row + i * bytes, row + (width - 1 - i) * bytes, bytes);
}

// The caller must set the layout first. The dimensions are stored even when allocation fails, and
// a pitch above INT32_MAX returns -1 without allocating, since image->pitch is an int.
int CreateWithLayout(int width, int height, int64_t pitch, GraphImage* image) {
  image->width = width;
  image->height = height;
  image->pitch = static_cast<int>(pitch);
  image->mip_count = 0;
  image->pixels = pitch > INT32_MAX ? nullptr : AllocPixels(pitch, height);
  return image->pixels ? 0 : -1;
}

// For example, width 5 at 3 bytes is 15 bytes, which rounds up to 16.
int64_t RowBytesRoundedTo4(int width, int bytes_per_pixel) {
  return (static_cast<int64_t>(width) * bytes_per_pixel + 3) / 4 * 4;
}

}  // namespace

int CreateGraphImageLike(int width, int height, const GraphImage* model, GraphImage* image) {
  image->layout = model->layout;
  return CreateWithLayout(width, height, RowBytesRoundedTo4(width, image->layout.bytes_per_pixel), image);
}

// The palette lives in the layout, so it is saved across the layout reset and put back. Rows of 4
// bytes per pixel are already 4-aligned.
int CreateArgb8GraphImage(int width, int height, GraphImage* image) {
  PaletteEntry palette[256];
  std::memcpy(palette, image->layout.palette, sizeof palette);
  MakeArgb8ColorLayout(&image->layout);
  std::memcpy(image->layout.palette, palette, sizeof palette);
  return CreateWithLayout(width, height, static_cast<int64_t>(width) * 4, image);
}

int CreateXrgb8GraphImage(int width, int height, GraphImage* image) {
  MakeXrgb8ColorLayout(&image->layout);
  return CreateWithLayout(width, height, RowBytesRoundedTo4(width, 4), image);
}

// The whole record is zeroed, so a second call finds pixels null and frees nothing.
void FreeGraphImage(GraphImage* image) {
  if (image->pixels != nullptr) FreeTrackedMemory(image->pixels);
  std::memset(image, 0, sizeof *image);
}

// For example, x = -3 with width 10 becomes x = 0 with width 7. The function returns 0 whether or
// not anything was cleared.
int ZeroGraphImageRect(GraphImage* image, int x, int y, int width, int height) {
  // Clipped to the image, so a careless rectangle cannot write outside it.
  if (x < 0) { width += x; x = 0; }
  if (y < 0) { height += y; y = 0; }
  if (width > image->width - x) width = image->width - x;
  if (height > image->height - y) height = image->height - y;
  if (width <= 0 || height <= 0 || image->pixels == nullptr) return 0;
  int bytes = image->layout.bytes_per_pixel;
  for (int row = y; row < y + height; ++row) {
    std::memset(RowOf(image, row) + static_cast<intptr_t>(x) * bytes, 0, static_cast<size_t>(width) * bytes);
  }
  return 0;
}

// Returns -1 for zero width or height and for block images. Returns 0 without changes when the
// pixel size is outside 1..4.
int MirrorGraphImage(GraphImage* image) {
  if (image->width == 0 || image->height == 0) return -1;
  // DXT blocks are no pixels: swapping them as pixels would scramble the image.
  if (image->layout.block_compression != BLOCK_COMPRESSION_NONE) return -1;
  int bytes = image->layout.bytes_per_pixel;
  if (bytes < 1 || bytes > 4) return 0;
  // Every level of a mip chain, so that its levels still show one picture.
  GraphImage level{};
  // Rows are reversed through the view that ViewGraphImageMipLevel fills for level n, until it
  // returns nonzero.
  for (int n = 0; ViewGraphImageMipLevel(image, n, &level) == 0; ++n) {
    for (int y = 0; y < level.height; ++y) ReverseRow(RowOf(&level, y), level.width, bytes);
  }
  return 0;
}

// Unlike MirrorGraphImage there is no zero-size check: with no rows, the loops simply do not run.
int RotateGraphImage180(GraphImage* image) {
  if (image->layout.block_compression != BLOCK_COMPRESSION_NONE) return -1;
  int bytes = image->layout.bytes_per_pixel;
  if (bytes < 1 || bytes > 4) return 0;
  GraphImage level{};
  for (int n = 0; ViewGraphImageMipLevel(image, n, &level) == 0; ++n) {
    int w = level.width, h = level.height;
    for (int i = 0; i < h / 2; ++i) {
      uint8_t* top = RowOf(&level, i);
      uint8_t* bottom = RowOf(&level, h - 1 - i);
      // Turning swaps both axes, so pixel x of the top row trades with the mirrored column of the
      // bottom row.
      for (int x = 0; x < w; ++x) SwapPixels(top + x * bytes, bottom + (w - 1 - x) * bytes, bytes);
    }
    // With an odd height, the middle row pairs with itself and only needs reversing.
    if (h % 2 == 1) ReverseRow(RowOf(&level, h / 2), w, bytes);
  }
  return 0;
}

// Writes a source_width/2 by source_height/2 block at the destination. Each side must be even or
// exactly 1. Returns -1 for other odd sides, and 0 without writing unless the layout has 16 or 32
// bits per pixel.
int ShrinkPixelsByHalf(const ColorLayout* layout, uint8_t* destination, int destination_pitch,
                       const uint8_t* source, int source_pitch, int destination_x, int destination_y,
                       int source_x, int source_y, int source_width, int source_height) {
  int w = source_width, h = source_height;
  // A 6x1 source is allowed and yields 3x1; a 5x4 source is rejected.
  if ((w % 2 == 1 && w != 1) || (h % 2 == 1 && h != 1)) return -1;
  int bits = layout->bits_per_pixel;
  if (bits != 16 && bits != 32) return 0;
  int bytes = bits / 8;
  const uint32_t masks[4] = {layout->red_mask, layout->green_mask, layout->blue_mask, layout->alpha_mask};
  const int shifts[4] = {layout->red_lowest_bit, layout->green_lowest_bit, layout->blue_lowest_bit,
                         layout->alpha_lowest_bit};
  auto at = [&](int x, int y) {
    return LoadPixel(source + static_cast<intptr_t>(source_y + y) * source_pitch +
                         static_cast<intptr_t>(source_x + x) * bytes,
                     bytes);
  };
  auto put = [&](int x, int y, uint32_t v) {
    StorePixel(destination + static_cast<intptr_t>(destination_y + y) * destination_pitch +
                   static_cast<intptr_t>(destination_x + x) * bytes,
               bytes, v);
  };
  // Truncated channel averages over one, two or four pixels; spare bits come out 0.
  auto average = [&](const uint32_t* p, int n, int shift) {
    uint32_t out = 0;
    for (int c = 0; c < 4; ++c) {
      if (masks[c] == 0) continue;
      uint64_t sum = 0;
      for (int i = 0; i < n; ++i) sum += (p[i] & masks[c]) >> shifts[c];
      // shift divides the sum by the pixel count: reds 10, 11, 12 and 13 sum to 46, and 46 >> 2 =
      // 11.
      out |= static_cast<uint32_t>(sum >> shift) << shifts[c] & masks[c];
    }
    return out;
  };
  // A 1x1 source is copied unchanged.
  if (w == 1 && h == 1) {
    put(0, 0, at(0, 0));
  } else if (w == 1) {
    for (int j = 0; j < h / 2; ++j) {
      uint32_t p[2] = {at(0, 2 * j), at(0, 2 * j + 1)};
      put(0, j, average(p, 2, 1));
    }
  } else if (h == 1) {
    for (int i = 0; i < w / 2; ++i) {
      uint32_t p[2] = {at(2 * i, 0), at(2 * i + 1, 0)};
      put(i, 0, average(p, 2, 1));
    }
  } else {
    for (int j = 0; j < h / 2; ++j) {
      for (int i = 0; i < w / 2; ++i) {
        uint32_t p[4] = {at(2 * i, 2 * j), at(2 * i + 1, 2 * j), at(2 * i, 2 * j + 1), at(2 * i + 1, 2 * j + 1)};
        put(i, j, average(p, 4, 2));
      }
    }
  }
  return 0;
}

// 8-bit images stay 8-bit unless force_24_flag is set; every other layout becomes 24-bit. Returns
// 0 with bits pointing at the image's own pixels, 1 with a new buffer the caller must free, or -1
// when allocation fails.
int MakeDibFromGraphImage(GraphImage* image, BITMAPINFO* info, uint8_t** bits, int copy_flag, int force_24_flag) {
  *bits = nullptr;
  // Clears the 40-byte header and the first colour entry.
  std::memset(info, 0, 44);
  BITMAPINFOHEADER& h = info->bmiHeader;
  h.biSize = 40;
  h.biWidth = image->width;
  // A negative height makes the DIB top-down, matching the image's row order.
  h.biHeight = -image->height;
  h.biPlanes = 1;
  h.biCompression = BI_RGB;
  const ColorLayout& l = image->layout;
  int64_t height = image->height;
  if (l.bits_per_pixel == 8 && force_24_flag == 0) {
    h.biBitCount = 8;
    std::memcpy(info->bmiColors, l.palette, sizeof l.palette);
    int64_t row = (static_cast<int64_t>(image->width) + 3) / 4 * 4;
    // The pixels can be shared only when the pitch equals the DIB's 4-aligned row; width 5 needs 8
    // bytes.
    if (copy_flag != 1 && row == image->pitch) {
      *bits = image->pixels;
      return 0;
    }
    uint8_t* buffer = AllocPixels(row, image->height);
    if (buffer == nullptr) return -1;
    for (int y = 0; y < height; ++y) std::memcpy(buffer + y * row, RowOf(image, y), image->width);
    *bits = buffer;
    return 1;
  }
  h.biBitCount = 24;
  int64_t row = RowBytesRoundedTo4(image->width, 3);
  // Only 24-bit pixels with exactly these masks already have the DIB's byte order.
  bool plain_24 = l.bits_per_pixel == 24 && l.red_mask == 0xFF0000 && l.green_mask == 0xFF00 && l.blue_mask == 0xFF;
  if (plain_24 && copy_flag != 1 && row == image->pitch) {
    *bits = image->pixels;
    return 0;
  }
  uint8_t* buffer = AllocPixels(row, image->height);
  if (buffer == nullptr) return -1;
  if (plain_24 && copy_flag != 1) {
    for (int y = 0; y < height; ++y) std::memcpy(buffer + y * row, RowOf(image, y), image->width * 3);
  } else {
    ColorLayout rgb24{};
    MakeRgb24ColorLayout(&rgb24);
    RECT all = {0, 0, image->width, image->height};
    // Any other layout is converted over the whole image; the result is not checked.
    ConvertPixelRect(buffer, static_cast<int>(row), &rgb24, image->pixels, image->pitch, &l, nullptr, 0, nullptr, 0,
                     0, &all, 0, 0, 0, 0, 0, 0, 0, 0);
  }
  *bits = buffer;
  return 1;
}

// Both images first have their blocks expanded in place, so a compressed source or destination is
// changed by this call. The rectangle is then clipped against both images.
int CopyGraphImageRect(int sx, int sy, int w, int h, int dx, int dy, GraphImage* source, GraphImage* destination) {
  if (DecompressGraphImageBlocks(source) != 0) return -1;
  if (DecompressGraphImageBlocks(destination) != 0) return -1;
  // For example, sx = -2, w = 10, dx = 5 becomes sx = 0, w = 8, dx = 7.
  if (sx < 0) { w += sx; dx -= sx; sx = 0; }
  if (sy < 0) { h += sy; dy -= sy; sy = 0; }
  if (dx < 0) { w += dx; sx -= dx; dx = 0; }
  if (dy < 0) { h += dy; sy -= dy; dy = 0; }
  if (w > destination->width - dx) w = destination->width - dx;
  if (w > source->width - sx) w = source->width - sx;
  if (h > destination->height - dy) h = destination->height - dy;
  if (h > source->height - sy) h = source->height - sy;
  if (w <= 0 || h <= 0) return 0;
  RECT rect = {sx, sy, sx + w, sy + h};
  ConvertPixelRect(destination->pixels, destination->pitch, &destination->layout, source->pixels, source->pitch,
                   &source->layout, nullptr, 0, nullptr, dx, dy, &rect, 0, 0, 0, 0, 0, 0, 0, 1);
  return 0;
}

// Rectangles are half-open and must lie inside their images, otherwise the function returns -1.
// Equal sizes are a plain copy. Mode 1 blends four neighbours; any other mode takes the nearest
// pixel.
int ScaleGraphImageRect(int x1, int y1, int x2, int y2, GraphImage* source, int dx1, int dy1, int dx2, int dy2,
                        GraphImage* destination, int mode) {
  auto valid = [](int a1, int b1, int a2, int b2, const GraphImage* image) {
    return a1 < a2 && b1 < b2 && a1 >= 0 && a1 < image->width && b1 >= 0 && b1 < image->height && a2 > 0 &&
           a2 <= image->width && b2 > 0 && b2 <= image->height;
  };
  if (!valid(x1, y1, x2, y2, source) || !valid(dx1, dy1, dx2, dy2, destination)) return -1;
  int sw = x2 - x1, sh = y2 - y1, dw = dx2 - dx1, dh = dy2 - dy1;
  if (sw == dw && sh == dh) return CopyGraphImageRect(x1, y1, sw, sh, dx1, dy1, source, destination);
  // Steps are 16.16 fixed point: sw = 3 with dw = 4 gives (3 << 16) / 4 = 49152, which is 0.75.
  uint32_t xstep = (static_cast<uint32_t>(sw) << 16) / static_cast<uint32_t>(dw);
  uint32_t ystep = (static_cast<uint32_t>(sh) << 16) / static_cast<uint32_t>(dh);
  uint32_t v = static_cast<uint32_t>(y1) << 16;
  for (int i = 0; i < dh; ++i, v += ystep) {
    uint32_t u = static_cast<uint32_t>(x1) << 16;
    for (int j = 0; j < dw; ++j, u += xstep) {
      int x = static_cast<int>(u >> 16), y = static_cast<int>(v >> 16);
      int c[4] = {0, 0, 0, 0};
      if (mode != 1) {
        ReadGraphImagePixel(source, x, y, &c[0], &c[1], &c[2], &c[3]);
      } else {
        // The right and lower neighbours of the last column and row are the edge pixels themselves.
        int x_next = x + 1 < source->width ? x + 1 : x;
        int y_next = y + 1 < source->height ? y + 1 : y;
        int p[4][4] = {};
        ReadGraphImagePixel(source, x, y, &p[0][0], &p[0][1], &p[0][2], &p[0][3]);
        ReadGraphImagePixel(source, x_next, y, &p[1][0], &p[1][1], &p[1][2], &p[1][3]);
        ReadGraphImagePixel(source, x, y_next, &p[2][0], &p[2][1], &p[2][2], &p[2][3]);
        ReadGraphImagePixel(source, x_next, y_next, &p[3][0], &p[3][1], &p[3][2], &p[3][3]);
        uint32_t fx = u & 0xFFFF, fy = v & 0xFFFF;
        // Each weight is a product of two 16-bit fractions scaled back to 16 bits. The four add up
        // to just under 65536, so sum >> 16 stays within the channel's range.
        uint32_t weight[4] = {((65535 - fx) * (65535 - fy)) >> 16, (fx * (65535 - fy)) >> 16,
                              ((65535 - fx) * fy) >> 16, (fx * fy) >> 16};
        for (int k = 0; k < 4; ++k) {
          uint32_t sum = 0;
          for (int n = 0; n < 4; ++n) sum += weight[n] * static_cast<uint32_t>(p[n][k]);
          c[k] = static_cast<int>(sum >> 16);
        }
      }
      WriteGraphImagePixel(destination, dx1 + j, dy1 + i, c[0], c[1], c[2], c[3]);
    }
  }
  return 0;
}

}  // namespace tervalo
