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

template <class F, int kRule>
void StepLine(const SolidSetup& s, MEMIMG* destination, const LineEnds& l, const RECT& a) {
  using T = typename F::T;
  int pitch = destination->body->pitch;
  uint8_t* base = destination->pixels;
  int dx = l.x2 - l.x1;
  int dy = l.y2 - l.y1;
  int sx = dx >= 0 ? 1 : -1;
  int sy = dy >= 0 ? 1 : -1;
  int ax = std::abs(dx);
  int ay = std::abs(dy);
  bool x_major = ax >= ay;
  int major = x_major ? ax : ay;
  int minor = x_major ? ay : ax;
  int x = l.x1;
  int y = l.y1;
  int e = 0;
  for (int k = 0; k < major; ++k) {
    if (x >= a.left && x < a.right && y >= a.top && y < a.bottom) {
      T* p = reinterpret_cast<T*>(base + static_cast<ptrdiff_t>(y) * pitch) + x;
      *p = SolidPixel<F, kRule>(s, *p);
    }
    e += minor;
    if (x_major) x += sx; else y += sy;
    if (e >= major) {
      if (x_major) y += sy; else x += sx;
      e -= major;
    }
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
