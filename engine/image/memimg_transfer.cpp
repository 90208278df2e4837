// memimg_transfer.cpp -- converts decoded pixels into a software image, with its palette, and rebuilds the
// premultiplied copy and the transparency run table after a whole-view transfer.
#include "engine/image/memimg_transfer.h"

#include "engine/core/text.h"
#include "engine/image/convert_pixels.h"
#include "engine/image/pixel_access.h"

namespace tervalo {
namespace {

// Each of the 256 entries is narrowed to the body's format: for RGB565 the top 5, 6 and 5 bits of
// red, green and blue, so red 255, green 128, blue 0 gives 0xF800 | 0x400 = 0xFC00; otherwise the
// word 0x00RRGGBB.
void ConvertPaletteIntoBody(const GraphImage* image, MemImgBody* body) {
  auto* bytes = static_cast<uint8_t*>(body->palette);
  for (int i = 0; i < 256; ++i) {
    const PaletteEntry& e = image->layout.palette[i];
    if (body->format == MEMIMG_FORMAT_RGB565) {
      StorePixel16(bytes + i * 2, (e.red >> 3) << 11 | (e.green >> 2) << 5 | (e.blue >> 3));
    } else {
      StorePixel32(bytes + i * 4, static_cast<uint32_t>(e.red) << 16 | e.green << 8 | e.blue);
    }
  }
  // The converted entries fill 512 bytes (256 × 2) or 1024 bytes (256 × 4), and that many are
  // duplicated into palette_copy.
  CopyBytes(body->palette_copy, body->palette, body->format == MEMIMG_FORMAT_RGB565 ? 512 : 1024);
}

// Each colour field is multiplied by alpha in place, masked, then divided by 256, and alpha itself
// is kept. With alpha 128, a 5-bit blue of 31 becomes 3968, masked to 0xF00, and shifts down to
// 15.
uint32_t PremultiplyPixel(uint32_t c, int format) {
  if (format == MEMIMG_FORMAT_RGB565) {
    uint32_t a = (c >> 16) & 0xFF;
    uint32_t colour = ((((c & 0xF800) * a) & 0xF80000) | (((c & 0x7E0) * a) & 0x7E000) | (((c & 0x1F) * a) & 0x1F00)) >> 8;
    return colour | a << 16;
  }
  uint32_t a = c >> 24;
  uint32_t b = ((c & 0xFF) * a) >> 8, g = (((c >> 8) & 0xFF) * a) >> 8, r = (((c >> 16) & 0xFF) * a) >> 8;
  return b | g << 8 | r << 16 | a << 24;
}

// Pixels are always read and written as 4 bytes, since RGB565 with alpha is stored in 4. The
// premultiplied buffer is stepped with the body's pitch, so it must have the same row layout as
// the pixels.
void BuildPremultipliedCopy(const MEMIMG* view) {
  const MemImgBody* body = view->body;
  for (int y = 0; y < view->height; ++y) {
    const uint8_t* s = view->pixels + static_cast<intptr_t>(y) * body->pitch;
    uint8_t* d = view->premultiplied_pixels + static_cast<intptr_t>(y) * body->pitch;
    for (int x = 0; x < view->width; ++x) StorePixel32(d + x * 4, PremultiplyPixel(LoadPixel32(s + x * 4), body->format));
  }
}

// A palette index byte or a plain pixel is only clear or opaque against the transparent key; with
// alpha, 0 is clear, 255 opaque and anything between partial.
uint8_t ClassifyPixel(const MemImgBody* body, const uint8_t* p) {
  if (body->palette_flag) return p[0] == body->transparent_color ? RUN_KIND_CLEAR : RUN_KIND_OPAQUE;
  if (body->alpha_flag) {
    uint32_t v = LoadPixel32(p);
    uint32_t a = body->format == MEMIMG_FORMAT_XRGB8888 ? v >> 24 : (v >> 16) & 0xFF;
    return a == 0 ? RUN_KIND_CLEAR : a == 255 ? RUN_KIND_OPAQUE : RUN_KIND_PARTIAL;
  }
  uint32_t v = body->format == MEMIMG_FORMAT_RGB565 ? LoadPixel16(p) : LoadPixel32(p);
  return v == body->transparent_color ? RUN_KIND_CLEAR : RUN_KIND_OPAQUE;
}

void BuildRunTable(const MEMIMG* view) {
  const MemImgBody* body = view->body;
  // Taken from the layout, so a 5-6-5 body with alpha steps 4 bytes a pixel.
  int bytes = body->layout->bytes_per_pixel;
  uint8_t* out = body->run_table_memory;
  for (int y = 0; y < view->height; ++y) {
    const uint8_t* row = view->pixels + static_cast<intptr_t>(y) * body->pitch;
    int x = 0;
    while (x < view->width) {
      uint8_t kind = ClassifyPixel(body, row + x * bytes);
      int length = 1;
      // A run stops at 64 because its length - 1 must fit the low six bits. 100 opaque pixels give
      // 0x7F (64) then 0x63 (36), then the row's 0xC0.
      while (length < 64 && x + length < view->width && ClassifyPixel(body, row + (x + length) * bytes) == kind) {
        ++length;
      }
      *out++ = static_cast<uint8_t>(kind + length - 1);
      x += length;
    }
    *out++ = RUN_END_OF_LINE;
  }
}

// The conversion reads the key as 0xRRGGBB; a 5-6-5 body with alpha keeps a 5-6-5 code, so it is widened.
uint32_t KeyAsRgb(const MemImgBody* body) {
  if (body->format != MEMIMG_FORMAT_RGB565 || !body->alpha_flag) return body->transparent_color;
  int r = 0, g = 0, b = 0;
  SplitPixelCode(body->layout, body->transparent_color, &r, &g, &b, nullptr);
  return static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b);
}

}  // namespace

// Mono bodies take a plain conversion with no key and its result unchecked. Otherwise the key is
// passed as RGB, and without an alpha image a palettised body records the non-negative result plus
// one as its used entries.
int CopyGraphImageToMemImg(const GraphImage* image, const GraphImage* alpha_image, MEMIMG* view, int source_x,
                           int source_y, int width, int height, int destination_x, int destination_y,
                           int transparent_flag) {
  MemImgBody* body = view->body;
  RECT rect = {source_x, source_y, source_x + width, source_y + height};
  if (body->format == MEMIMG_FORMAT_MONO8 || body->format == MEMIMG_FORMAT_MONO16) {
    ConvertPixelRect(view->pixels, body->pitch, body->layout, image->pixels, image->pitch, &image->layout, nullptr, 0,
                     nullptr, destination_x, destination_y, &rect, 0, 0, 0, 0, 1, 1, 0, 0);
  } else if (alpha_image != nullptr) {
    int result = ConvertPixelRect(view->pixels, body->pitch, body->layout, image->pixels, image->pitch,
                                  &image->layout, alpha_image->pixels, alpha_image->pitch, &alpha_image->layout,
                                  destination_x, destination_y, &rect, 0, transparent_flag, KeyAsRgb(body), 0, 0, 0,
                                  0, 0);
    if (result < 0) return result;
  } else {
    int result = ConvertPixelRect(view->pixels, body->pitch, body->layout, image->pixels, image->pitch,
                                  &image->layout, nullptr, 0, nullptr, destination_x, destination_y, &rect, 0,
                                  transparent_flag, KeyAsRgb(body), 0, 0, 0, 0, 0);
    if (result < 0) return result;
    if (body->palette_flag) body->palette_entries_used = result + 1;
  }
  // The palette comes from the source image after the pixels, whichever conversion ran.
  if (body->palette_flag) ConvertPaletteIntoBody(image, body);
  // Both are marked stale first, so a partial transfer leaves them invalid rather than out of
  // date.
  body->premultiplied_valid = 0;
  body->run_table_valid = 0;
  // Only a transfer of the view's full width and height rebuilds them; the destination position is
  // not checked.
  if (width != view->width || height != view->height) return 0;
  if (body->format != MEMIMG_FORMAT_RGB565 && body->format != MEMIMG_FORMAT_XRGB8888) return 0;
  if (body->run_table_memory == nullptr) return 0;
  body->run_table_valid = 1;
  // The premultiplied copy needs both the alpha flag and its buffer; the run table is rebuilt
  // either way.
  if (body->alpha_flag && body->premultiplied_memory != nullptr) {
    body->premultiplied_valid = 1;
    BuildPremultipliedCopy(view);
  }
  BuildRunTable(view);
  return 0;
}

}  // namespace tervalo
