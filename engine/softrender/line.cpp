// line.cpp -- lines of single pixels, clipped to the draw area, that stop before their end point.
#include <algorithm>
#include <cstdlib>

#include "engine/core/text.h"
#include "engine/softrender/soft_target.h"
#include "engine/softrender/softrender.h"
#include "engine/softrender/solid_rules.h"

namespace tervalo {
namespace {

struct LineEnds {
  int x1, y1, x2, y2;
};

// Pulls one end back to `low` or `high` where its coordinate on one axis lies outside [lo, hi); the other
// coordinate follows the line (cross = c + m * main).
void ClipEnd(int& main, int& cross, int lo, int hi, int low, int high, double c, double m) {
  if (main < lo) {
    main = low;
    cross = DoubleToInt(c + m * low);
  } else if (main >= hi) {
    main = high;
    cross = DoubleToInt(c + m * high);
  }
}

// Moves the start inside the bounds and the (undrawn) end at most one pixel beyond them.
void ClipLine(LineEnds& l, const RECT& a) {
  double dx = static_cast<double>(l.x2) - l.x1;
  double dy = static_cast<double>(l.y2) - l.y1;
  double mx = l.y1 == l.y2 ? 0.0 : dx / dy;
  double my = l.x1 == l.x2 ? 0.0 : dy / dx;
  double cx = l.x1 - mx * l.y1;
  double cy = l.y1 - my * l.x1;
  ClipEnd(l.x1, l.y1, a.left, a.right, a.left, a.right - 1, cy, my);
  ClipEnd(l.x2, l.y2, a.left, a.right, a.left - 1, a.right, cy, my);
  ClipEnd(l.y1, l.x1, a.top, a.bottom, a.top, a.bottom - 1, cx, mx);
  ClipEnd(l.y2, l.x2, a.top, a.bottom, a.top - 1, a.bottom, cx, mx);
  l.x1 = std::clamp(l.x1, a.left, a.right - 1);
  l.x2 = std::clamp(l.x2, a.left - 1, a.right);
  l.y1 = std::clamp(l.y1, a.top, a.bottom - 1);
  l.y2 = std::clamp(l.y2, a.top - 1, a.bottom);
}

// The pixels of a line inside the bounds, one step at a time along its major axis.
template <class F, int kRule, bool kChecked>
void StepPixels(const SolidSetup& s, uint8_t* base, int pitch, int x, int y, int sx, int sy, int major, int minor,
                bool x_major, const RECT& a) {
  using T = typename F::T;
  T* p = reinterpret_cast<T*>(base + static_cast<ptrdiff_t>(y) * pitch) + x;
  // One pointer walk: a major step and, when the error overflows, a minor step.
  const ptrdiff_t row_step = static_cast<ptrdiff_t>(sy) * pitch;
  const ptrdiff_t major_step = x_major ? sx * static_cast<ptrdiff_t>(sizeof(T)) : row_step;
  const ptrdiff_t minor_step = x_major ? row_step : sx * static_cast<ptrdiff_t>(sizeof(T));
  const int major_x = x_major ? sx : 0, major_y = x_major ? 0 : sy;
  const int minor_x = x_major ? 0 : sx, minor_y = x_major ? sy : 0;
  int e = 0;
  for (int k = 0; k < major; ++k) {
    if (!kChecked || (x >= a.left && x < a.right && y >= a.top && y < a.bottom)) *p = SolidPixel<F, kRule>(s, *p);
    e += minor;
    p = reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(p) + major_step);
    if constexpr (kChecked) {
      x += major_x;
      y += major_y;
    }
    if (e >= major) {
      p = reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(p) + minor_step);
      if constexpr (kChecked) {
        x += minor_x;
        y += minor_y;
      }
      e -= major;
    }
  }
}

template <class F, int kRule>
void StepLine(const SolidSetup& s, MEMIMG* destination, const LineEnds& l, const RECT& a) {
  int dx = l.x2 - l.x1;
  int dy = l.y2 - l.y1;
  int sx = dx >= 0 ? 1 : -1;
  int sy = dy >= 0 ? 1 : -1;
  int ax = std::abs(dx);
  int ay = std::abs(dy);
  bool x_major = ax >= ay;
  int major = x_major ? ax : ay;
  int minor = x_major ? ay : ax;
  if (major == 0) return;
  // The drawn pixels run monotonically from the first to the last (the end point is not drawn): when both lie
  // inside the bounds, so does every pixel between, and no pixel needs its own check.
  int64_t minor_last = (static_cast<int64_t>(major) - 1) * minor / major;
  int last_x = l.x1 + (x_major ? sx * (major - 1) : sx * static_cast<int>(minor_last));
  int last_y = l.y1 + (x_major ? sy * static_cast<int>(minor_last) : sy * (major - 1));
  auto inside = [&a](int x, int y) { return x >= a.left && x < a.right && y >= a.top && y < a.bottom; };
  uint8_t* base = destination->pixels;
  int pitch = destination->body->pitch;
  if (inside(l.x1, l.y1) && inside(last_x, last_y)) {
    StepPixels<F, kRule, false>(s, base, pitch, l.x1, l.y1, sx, sy, major, minor, x_major, a);
  } else {
    StepPixels<F, kRule, true>(s, base, pitch, l.x1, l.y1, sx, sy, major, minor, x_major, a);
  }
}

template <class F>
void PlotFormat(MEMIMG* destination, const LineEnds& l, const RECT& a, uint32_t colour) {
  const SoftRenderSettings& ds = g_SoftRenderSettings;
  uint32_t tint = ds.draw_tint & 0xFFFFFFu;
  if (tint != DRAW_TINT_WHITE) colour = TintSolidColour<F>(colour, tint, false);
  SolidSetup s = MakeSolidSetup<F>(ds.blend_mode, ds.blend_param, colour);
  if (s.rule == RULE_SKIP) return;
  WithRule(s.rule, [&](auto kr) { StepLine<F, decltype(kr)::value>(s, destination, l, a); });
}

}  // namespace

void PlotLineMemImg(MEMIMG* destination, int x1, int y1, int x2, int y2, int colour) {
  if (!IsDrawableMemImg(destination)) return;
  // Clamped to the destination as well as the draw area: the image need not be the draw target.
  RECT a = DrawBoundsFor(destination);
  if (a.right <= a.left || a.bottom <= a.top) return;
  if (std::max(y1, y2) < a.top || std::min(y1, y2) >= a.bottom || std::min(x1, x2) >= a.right ||
      std::max(x1, x2) < a.left) {
    return;
  }
  LineEnds l{x1, y1, x2, y2};
  ClipLine(l, a);
  if (l.x1 == l.x2 && l.y1 == l.y2) return;
  switch (destination->body->format) {
    case MEMIMG_FORMAT_RGB565: PlotFormat<Pixel16>(destination, l, a, static_cast<uint32_t>(colour)); break;
    case MEMIMG_FORMAT_XRGB8888: PlotFormat<Pixel32>(destination, l, a, static_cast<uint32_t>(colour)); break;
    default: break;
  }
}

void PlotLineListMemImg(MEMIMG* destination, const SoftLineRecord* lines, int count) {
  if (lines == nullptr) return;
  for (int i = 0; i < count; ++i) {
    PlotLineMemImg(destination, lines[i].x1, lines[i].y1, lines[i].x2, lines[i].y2, lines[i].colour);
  }
}

}  // namespace tervalo
