// fill_rect.cpp -- fills a rectangle of a software image with one colour under the draw settings.
#include <algorithm>
#include <cstring>

#include "engine/image/pixel_fill.h"
#include "engine/softrender/soft_target.h"
#include "engine/softrender/softrender.h"
#include "engine/softrender/solid_rules.h"

namespace tervalo {
namespace {

// RULE_NONE writes the colour straight in; every other rule reads each destination pixel and
// passes it through SolidPixel.
template <class F, int kRule>
void FillRows(const SolidSetup& s, uint8_t* row, int pitch, int width, int height) {
  using T = typename F::T;
  if constexpr (kRule == RULE_NONE) {
    FillPixelRows(row, pitch, width, height, sizeof(T), s.colour);
  } else {
    for (int y = 0; y < height; ++y, row += pitch) {
      T* d = reinterpret_cast<T*>(row);
      for (int x = 0; x < width; ++x) d[x] = SolidPixel<F, kRule>(s, d[x]);
    }
  }
}

// The tint is folded into the colour once, before setup, so the per-pixel loop never applies it
// again.
template <class F>
void FillFormat(MEMIMG* destination, const RECT& r, uint32_t colour) {
  const SoftRenderSettings& ds = g_SoftRenderSettings;
  uint32_t tint = ds.draw_tint & 0xFFFFFFu;
  if (tint != DRAW_TINT_WHITE) colour = TintSolidColour<F>(colour, tint, false);
  SolidSetup s = MakeSolidSetup<F>(ds.blend_mode, ds.blend_param, colour);
  // RULE_SKIP leaves the image untouched.
  if (s.rule == RULE_SKIP) return;
  int pitch = destination->body->pitch;
  uint8_t* row = destination->pixels + static_cast<ptrdiff_t>(r.top) * pitch +
                 static_cast<ptrdiff_t>(r.left) * MemImgBytesPerPixel(destination);
  // The rule becomes a compile-time constant; a rule that WithRule does not list draws nothing.
  WithRule(s.rule, [&](auto kr) {
    FillRows<F, decltype(kr)::value>(s, row, pitch, r.right - r.left, r.bottom - r.top);
  });
}

}  // namespace

// A null rect fills the whole image. Corners may be given in either order: left 10 and right 2
// become the span 2..10, with right and bottom exclusive.
void FillRectMemImg(MEMIMG* destination, const RECT* rect, int colour) {
  if (!IsDrawableMemImg(destination)) return;
  RECT r{0, 0, destination->width, destination->height};
  if (rect != nullptr) {
    r.left = std::min(rect->left, rect->right);
    r.right = std::max(rect->left, rect->right);
    r.top = std::min(rect->top, rect->bottom);
    r.bottom = std::max(rect->top, rect->bottom);
  }
  // Clamped to the destination as well as the draw area: the image need not be the draw target.
  RECT bounds = DrawBoundsFor(destination);
  ClampRectToRect(&r, &bounds);
  // Nothing is drawn when clamping leaves no area.
  if (r.right <= r.left || r.bottom <= r.top) return;
  // Only the two listed formats are filled; any other format returns without drawing.
  switch (destination->body->format) {
    case MEMIMG_FORMAT_RGB565: FillFormat<Pixel16>(destination, r, static_cast<uint32_t>(colour)); break;
    case MEMIMG_FORMAT_XRGB8888: FillFormat<Pixel32>(destination, r, static_cast<uint32_t>(colour)); break;
    default: break;
  }
}

}  // namespace tervalo
