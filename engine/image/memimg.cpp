// memimg.cpp -- creates, views, copies, wipes and releases software images and their shared bodies.
#include "engine/image/memimg.h"

#include <cstdint>

#include "engine/core/tracked_memory.h"
#include "engine/image/convert_pixels.h"
#include "engine/image/image_state.h"
#include "engine/image/pixel_fill.h"

namespace tervalo {
namespace {

// A palette image uses a 1-byte index, and RGB565 with alpha widens to 4 bytes. Any unknown format
// falls back to 2 bytes. These sizes match the bit depths chosen in GetMemImgColorLayout.
int MemImgBytesPerPixel(int format, int palette_flag, int alpha_flag) {
  if (palette_flag) return 1;
  switch (format) {
    case MEMIMG_FORMAT_RGB565: return alpha_flag ? 4 : 2;
    case MEMIMG_FORMAT_XRGB8888: return 4;
    case MEMIMG_FORMAT_MONO8: return 1;
    default: return 2;
  }
}

// log2 of the pitch when the pitch is the smallest power of two at or above the row's bytes, else -1.
int FindPitchShift(int pitch, int64_t row_bytes) {
  // Doubles power until it reaches row_bytes. For example, row_bytes 600 gives power 1024 and
  // shift 10, returned only when the pitch is 1024; a pitch of 640 gives -1. A pitch of 0 never
  // matches, since power starts at 1.
  int shift = 0;
  int64_t power = 1;
  while (power < row_bytes) {
    power <<= 1;
    ++shift;
  }
  return power == pitch ? shift : -1;
}

void FreeBodyBuffers(MemImgBody* body) {
  // Pixels supplied by the caller are never freed here. palette_copy points into palette, so it is
  // only cleared.
  if (!body->pixels_owned_by_caller) FreeTrackedMemory(body->pixel_memory);
  FreeTrackedMemory(body->premultiplied_memory);
  FreeTrackedMemory(body->run_table_memory);
  FreeTrackedMemory(body->palette);
  body->pixel_memory = nullptr;
  body->premultiplied_memory = nullptr;
  body->run_table_memory = nullptr;
  body->palette = nullptr;
  body->palette_copy = nullptr;
}

}  // namespace

const ColorLayout* GetMemImgColorLayout(int format, int alpha_flag, int palette_flag) {
  // Each layout is built on first request and kept for the rest of the program, because bodies
  // keep pointers to these entries.
  static ColorLayout colour_layouts[2][2][2];
  static bool colour_built[2][2][2];
  static ColorLayout mono_layouts[2];
  static bool mono_built[2];
  if (format == MEMIMG_FORMAT_MONO8 || format == MEMIMG_FORMAT_MONO16) {
    int i = format - MEMIMG_FORMAT_MONO8;
    if (!mono_built[i]) {
      uint32_t mask = i == 0 ? 0xFFu : 0xFFFFu;
      // Mono layouts use the same mask for all four channels: 0xFF at 8 bits, 0xFFFF at 16.
      MakeColorLayoutFromMasks(&mono_layouts[i], i == 0 ? 8 : 16, mask, mask, mask, mask);
      mono_built[i] = true;
    }
    return &mono_layouts[i];
  }
  if (format != MEMIMG_FORMAT_RGB565 && format != MEMIMG_FORMAT_XRGB8888) return nullptr;
  int a = alpha_flag ? 1 : 0, p = palette_flag ? 1 : 0;
  ColorLayout* layout = &colour_layouts[format][a][p];
  if (!colour_built[format][a][p]) {
    // 8 bits for a palette, 16 for plain RGB565, 32 otherwise; RGB565 with alpha puts alpha in
    // bits 16 to 23 of the 32-bit word.
    int bits = p ? 8 : format == MEMIMG_FORMAT_RGB565 && !a ? 16 : 32;
    if (format == MEMIMG_FORMAT_RGB565) {
      MakeColorLayoutFromMasks(layout, bits, 0xF800, 0x7E0, 0x1F, a ? 0xFF0000u : 0);
    } else {
      MakeColorLayoutFromMasks(layout, bits, 0xFF0000, 0xFF00, 0xFF, a ? 0xFF000000u : 0);
    }
    colour_built[format][a][p] = true;
  }
  return layout;
}

int CreateMemImg(MEMIMG* view, int width, int height, int pitch, uint32_t transparent_color, int format,
                 int palette_flag, int alpha_flag, int extra_buffers_flag, void* caller_pixels) {
  // A view already marked valid is refused; it must be released first.
  if (view->magic == MEMIMG_MAGIC) return -1;
  // A pitch of -1 requests the automatic pitch below; any other negative pitch fails.
  if (width < 0 || height < 0 || pitch < -1) return -1;
  const ColorLayout* layout = nullptr;
  // Mono formats carry neither a palette nor alpha, and a palette also clears alpha.
  if (format == MEMIMG_FORMAT_MONO8 || format == MEMIMG_FORMAT_MONO16) {
    palette_flag = 0;
    alpha_flag = 0;
  }
  if (palette_flag) alpha_flag = 0;
  palette_flag = palette_flag ? 1 : 0;
  alpha_flag = alpha_flag ? 1 : 0;
  layout = GetMemImgColorLayout(format, alpha_flag, palette_flag);
  if (layout == nullptr) return -1;

  // A body already attached to the view is reused: a palette, premultiplied buffer or run table it
  // already holds is kept rather than allocated again.
  bool new_body = view->body == nullptr;
  MemImgBody* body = view->body;
  if (new_body) {
    body = static_cast<MemImgBody*>(AllocTrackedMemoryZeroed(sizeof(MemImgBody), __FILE__, __LINE__));
    if (body == nullptr) return -1;
  }
  // What this call allocates is freed again when a later step fails.
  bool new_palette = false, new_pixels = false, new_premultiplied = false, new_run_table = false;
  // Frees only what this call allocated, and the body only if this call created it, so a reused
  // body keeps its earlier buffers.
  auto fail = [&]() {
    if (new_palette) { FreeTrackedMemory(body->palette); body->palette = body->palette_copy = nullptr; }
    if (new_pixels) { FreeTrackedMemory(body->pixel_memory); body->pixel_memory = nullptr; }
    if (new_premultiplied) { FreeTrackedMemory(body->premultiplied_memory); body->premultiplied_memory = nullptr; }
    if (new_run_table) { FreeTrackedMemory(body->run_table_memory); body->run_table_memory = nullptr; }
    if (new_body) {
      FreeTrackedMemory(body);
      view->body = nullptr;
    }
    return -1;
  };

  body->reference_count = 1;
  body->width = width;
  body->height = height;
  body->transparent_color = transparent_color;
  body->format = format;
  body->palette_flag = palette_flag;
  body->alpha_flag = alpha_flag;
  body->premultiplied_valid = 0;
  body->run_table_valid = 0;
  if (palette_flag) {
    if (body->palette == nullptr) {
      // 2048 bytes: the palette fills the first 1024, and palette_copy points at the second half.
      body->palette = AllocTrackedMemoryZeroed(2048, __FILE__, __LINE__);
      if (body->palette == nullptr) return fail();
      new_palette = true;
    }
    body->palette_copy = static_cast<uint8_t*>(body->palette) + 1024;
  } else {
    body->palette = nullptr;
    body->palette_copy = nullptr;
  }

  int64_t row_bytes = static_cast<int64_t>(width) * MemImgBytesPerPixel(format, palette_flag, alpha_flag);
  // The automatic pitch rounds the row up to a multiple of 16. For example, width 100 in RGB565
  // gives 200 bytes and a pitch of 208.
  int64_t real_pitch = pitch == -1 ? (row_bytes + 15) / 16 * 16 : pitch;
  if (real_pitch > INT32_MAX) return fail();
  body->pitch = static_cast<int32_t>(real_pitch);
  // With the automatic pitch the shift is derived from the row bytes. For example, 208 is not a
  // power of two and gives -1, while width 128 XRGB8888 gives 512 bytes and shift 9. With an
  // explicit pitch, a shift is found only when that pitch is a power of two.
  body->pitch_shift = FindPitchShift(body->pitch, pitch == -1 ? row_bytes : pitch);
  body->layout = layout;
  int64_t image_bytes = real_pitch * height;

  // The caller's buffer is used as it is, must hold pitch times height bytes, and is never freed
  // with the body.
  if (caller_pixels != nullptr) {
    body->pixel_memory = static_cast<uint8_t*>(caller_pixels);
    body->pixels_owned_by_caller = 1;
  } else {
    body->pixels_owned_by_caller = 0;
    body->pixel_memory = static_cast<uint8_t*>(AllocTrackedMemory(image_bytes, __FILE__, __LINE__));
    if (body->pixel_memory == nullptr) return fail();
    new_pixels = true;
  }
  // The premultiplied buffer, the same size as the pixels, exists only for alpha images. The run
  // table takes width plus 5 bytes per row, so width 100 and height 10 need 1050 bytes. MONO8 gets
  // no run table.
  if (extra_buffers_flag == 1) {
    if (alpha_flag && body->premultiplied_memory == nullptr) {
      body->premultiplied_memory = static_cast<uint8_t*>(AllocTrackedMemory(image_bytes, __FILE__, __LINE__));
      if (body->premultiplied_memory == nullptr) return fail();
      new_premultiplied = true;
    }
    if (format != MEMIMG_FORMAT_MONO8 && body->run_table_memory == nullptr) {
      int64_t run_bytes = (static_cast<int64_t>(width) + 5) * height;
      body->run_table_memory = static_cast<uint8_t*>(AllocTrackedMemory(run_bytes, __FILE__, __LINE__));
      if (body->run_table_memory == nullptr) return fail();
      new_run_table = true;
    }
  }

  // The view is marked valid only after every allocation has succeeded.
  view->body = body;
  view->magic = MEMIMG_MAGIC;
  view->width = width;
  view->height = height;
  view->pixels = body->pixel_memory;
  view->premultiplied_pixels = body->premultiplied_memory;
  return 0;
}

void SetScreenColorBitsSource(int (*source)()) { g_ImageState.screen_color_bits = source; }

int CreateScreenMemImg(MEMIMG* view, int width, int height, int format) {
  *view = MEMIMG{};
  if (format == -1) {
    // With no registered source, 16 bits is assumed, and any depth other than 16 selects XRGB8888.
    int bits = g_ImageState.screen_color_bits != nullptr ? g_ImageState.screen_color_bits() : 16;
    format = bits == 16 ? MEMIMG_FORMAT_RGB565 : MEMIMG_FORMAT_XRGB8888;
  }
  return CreateMemImg(view, width, height, -1, 0, format, 0, 0, 0, nullptr);
}

void MakeMemImgView(MEMIMG* view, const MEMIMG* source, int x, int y, int width, int height) {
  if (!IsMemImgValid(source)) return;
  // Invalid sources and rectangles reaching past the source leave the view untouched.
  if (x < 0 || y < 0 || x + width > source->width || y + height > source->height) return;
  MemImgBody* body = source->body;
  // The same offset serves both buffers, since the premultiplied buffer shares the pitch and size
  // of the pixels.
  intptr_t offset = static_cast<intptr_t>(x) * body->layout->bytes_per_pixel + static_cast<intptr_t>(y) * body->pitch;
  view->magic = MEMIMG_MAGIC;
  view->width = width;
  view->height = height;
  view->pixels = source->pixels + offset;
  view->premultiplied_pixels = body->premultiplied_memory ? source->premultiplied_pixels + offset : nullptr;
  view->body = body;
  // The sub-view shares the body; each view counts once and must be released separately.
  body->reference_count += 1;
}

int IsMemImgValid(const MEMIMG* view) { return view->magic == MEMIMG_MAGIC && view->body != nullptr ? 1 : 0; }

void ReleaseMemImg(MEMIMG* view) {
  // A view without the magic value is ignored, so a second release does nothing.
  if (view->magic != MEMIMG_MAGIC) return;
  MemImgBody* body = view->body;
  if (body != nullptr && --body->reference_count == 0) {
    FreeBodyBuffers(body);
    FreeTrackedMemory(body);
  }
  view->body = nullptr;
  view->magic = 0;
}

int CopyMemImg(MEMIMG* destination, const MEMIMG* source, const RECT* source_rect, int destination_x,
               int destination_y) {
  // A null source_rect copies the whole source, placed at the destination offset.
  RECT whole = {0, 0, source->width, source->height};
  const MemImgBody* d = destination->body;
  const MemImgBody* s = source->body;
  return ConvertPixelRect(destination->pixels, d->pitch, d->layout, source->pixels, s->pitch, s->layout, nullptr, 0,
                          nullptr, destination_x, destination_y, source_rect ? source_rect : &whole, 0, 0, 0, 0, 0,
                          0, 0, 0);
}

void WipeMemImg(MEMIMG* view, const RECT* rect, uint32_t value) {
  // A null rect means the whole view; the area is clamped to the view and nothing happens if it is
  // empty.
  RECT area = rect ? *rect : RECT{0, 0, view->width, view->height};
  RECT bounds = {0, 0, view->width, view->height};
  ClampRectToRect(&area, &bounds);
  if (area.right <= area.left || area.bottom <= area.top) return;
  const MemImgBody* body = view->body;
  int bytes = body->layout->bytes_per_pixel;
  // Only 1-, 2- and 4-byte pixels are filled; other sizes leave the view unchanged.
  if (bytes != 1 && bytes != 2 && bytes != 4) return;
  uint8_t* row = view->pixels + static_cast<intptr_t>(area.top) * body->pitch + static_cast<intptr_t>(area.left) * bytes;
  FillPixelRows(row, body->pitch, area.right - area.left, area.bottom - area.top, bytes, value);
}

}  // namespace tervalo
