// layered_window.cpp -- DIB sections and UpdateLayeredWindow: the picture with its holes, kept (headless) or
// shown in a shaped window (sdl).
#include "platform/gdi/layered_window.h"

#include <cstddef>
#include <vector>

#include "platform/backend.h"
#include "platform/gdi/memory_dc.h"

namespace tervalo::platform {

// Owns its pixels; the `bits` pointer handed out by CreateDIBSection points into this vector and
// lives as long as the section.
struct DibSection {
  int width;
  int height;
  std::vector<uint32_t> pixels;
};

namespace {

std::vector<uint32_t> g_layered_pixels;
WindowPicture g_layered_picture = {0, 0, nullptr};
int g_layered_updates = 0;

}  // namespace

HBITMAP CreateDIBSection(void*, const BITMAPINFO* info, uint32_t, void** bits) {
  if (info == nullptr) return nullptr;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  // Each side must be 1..16384; a negative height is accepted and kept below only as its
  // magnitude.
  if (h.biBitCount != 32 || h.biCompression != BI_RGB || h.biWidth <= 0 || h.biHeight == 0 || h.biWidth > 16384 ||
      h.biHeight > 16384 || h.biHeight < -16384)
    return nullptr;
  auto* dib = new DibSection{h.biWidth, h.biHeight < 0 ? -h.biHeight : h.biHeight, {}};
  // Zero-filled, width * height words, so a fresh section is fully transparent under ULW_ALPHA.
  dib->pixels.assign(static_cast<size_t>(dib->width) * dib->height, 0);
  if (bits != nullptr) *bits = dib->pixels.data();
  return dib;
}

int DeleteBitmap(HBITMAP bitmap) {
  delete bitmap;
  return bitmap != nullptr ? 1 : 0;
}

// Only swaps the pointer: the DC never owns or frees the bitmap, and the caller deletes the
// returned one.
HBITMAP SelectBitmap(HMEMDC dc, HBITMAP bitmap) {
  if (dc == nullptr) return nullptr;
  HBITMAP old = dc->bitmap;
  dc->bitmap = bitmap;
  return old;
}

int UpdateLayeredWindow(HWND window, void*, const POINT* destination, const SIZE* size, HMEMDC source_dc,
                        const POINT* source, uint32_t key, const BLENDFUNCTION*, uint32_t flags) {
  if (source_dc == nullptr || source_dc->bitmap == nullptr || size == nullptr) return 0;
  const DibSection& dib = *source_dc->bitmap;
  int sx = source != nullptr ? source->x : 0;
  int sy = source != nullptr ? source->y : 0;
  if (sx < 0 || sy < 0) return 0;
  // Cut to the bitmap's remainder: width 100, sx 30 and cx 80 give 70 columns.
  int width = size->cx < dib.width - sx ? size->cx : dib.width - sx;
  int height = size->cy < dib.height - sy ? size->cy : dib.height - sy;
  if (width <= 0 || height <= 0) return 0;
  // The key is a COLORREF (red in the low byte); the section's pixels keep red in bits 16-23.
  uint32_t key_rgb = (key & 0xFF) << 16 | (key & 0xFF00) | (key >> 16 & 0xFF);
  g_layered_pixels.resize(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    const uint32_t* row = dib.pixels.data() + static_cast<size_t>(sy + y) * dib.width + sx;
    for (int x = 0; x < width; ++x) {
      uint32_t pixel = row[x];
      // With ULW_COLORKEY only the low 24 bits are compared; without it, any flags including 0
      // make alpha 0 the hole test.
      bool hole = (flags & ULW_COLORKEY) != 0 ? (pixel & 0xFFFFFF) == key_rgb : (pixel >> 24) == 0;
      // A binary shape: what is not a hole is opaque.
      g_layered_pixels[static_cast<size_t>(y) * width + x] = hole ? 0 : (pixel | 0xFF000000u);
    }
  }
  // Points into g_layered_pixels, so a picture read through GetLayeredPicture stays valid only
  // until the next update resizes that buffer.
  g_layered_picture = WindowPicture{width, height, g_layered_pixels.data()};
  ++g_layered_updates;
  // Headless, the picture is only kept for GetLayeredPicture.
  if (!IsHeadless()) SdlShowLayeredPicture(window, g_layered_picture, destination != nullptr ? *destination : POINT{0, 0});
  return 1;
}

WindowPicture GetLayeredPicture() { return g_layered_picture; }

int GetLayeredUpdateCount() { return g_layered_updates; }

}  // namespace tervalo::platform
