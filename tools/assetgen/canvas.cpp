// canvas.cpp -- drawing primitives over an RGB pixel array.
#include "canvas.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>

namespace assetgen {

// Clamps each channel, so Rgb(300, -5, 0) is 0xFF0000; a colour within 16 of magenta on every
// channel becomes (230, 24, 220), so Rgb never returns KEY.
uint32_t Rgb(int r, int g, int b) {
  r = std::clamp(r, 0, 255);
  g = std::clamp(g, 0, 255);
  b = std::clamp(b, 0, 255);
  uint32_t c = (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
  // Keep every drawn colour away from the transparent one (also after 16-bit reduction).
  if (r >= 240 && g <= 16 && b >= 240) c = Rgb(230, 24, 220);
  return c;
}

// Integer blend per channel: from 0 to 200 at t 128 gives 0 + 200 * 128 / 256 = 100, and the
// result passes through Rgb.
uint32_t Mix(uint32_t a, uint32_t b, int t) {
  auto ch = [&](int s) {
    int ca = int((a >> s) & 255), cb = int((b >> s) & 255);
    return ca + (cb - ca) * t / 256;
  };
  return Rgb(ch(16), ch(8), ch(0));
}

// Above 100 percent the channels saturate at 255 through Rgb's clamp.
uint32_t Shade(uint32_t c, int percent) {
  return Rgb(int((c >> 16) & 255) * percent / 100, int((c >> 8) & 255) * percent / 100,
             int(c & 255) * percent / 100);
}

Canvas::Canvas(int width, int height, uint32_t fill) : w(width), h(height), px(size_t(width) * height, fill) {}

// Outside the canvas reads as KEY, so Outline treats beyond the edge as transparent.
uint32_t Canvas::Get(int x, int y) const {
  if (x < 0 || y < 0 || x >= w || y >= h) return KEY;
  return px[size_t(y) * w + x];
}

// Writes off the canvas are dropped, which clips every primitive below.
void Canvas::Put(int x, int y, uint32_t c) {
  if (x < 0 || y < 0 || x >= w || y >= h) return;
  px[size_t(y) * w + x] = c;
}

void Canvas::Fill(uint32_t c) { std::fill(px.begin(), px.end(), c); }

void Canvas::Rect(int x, int y, int rw, int rh, uint32_t c) {
  for (int j = y; j < y + rh; ++j)
    for (int i = x; i < x + rw; ++i) Put(i, j, c);
}

// Four one-pixel strips; the corners are written twice.
void Canvas::FrameRect(int x, int y, int rw, int rh, uint32_t c) {
  Rect(x, y, rw, 1, c);
  Rect(x, y + rh - 1, rw, 1, c);
  Rect(x, y, 1, rh, c);
  Rect(x + rw - 1, y, 1, rh, c);
}

void Canvas::Ellipse(double cx, double cy, double rx, double ry, uint32_t c) {
  for (int y = int(std::floor(cy - ry)); y <= int(std::ceil(cy + ry)); ++y)
    for (int x = int(std::floor(cx - rx)); x <= int(std::ceil(cx + rx)); ++x) {
      // Tests each pixel's centre against the ellipse equation, so only pixels whose centres lie
      // inside are drawn.
      double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
      if (dx * dx + dy * dy <= 1.0) Put(x, y, c);
    }
}

// Integer stepping that covers every direction and draws both end points.
void Canvas::Line(int x0, int y0, int x1, int y1, uint32_t c) {
  int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1, err = dx + dy;
  for (;;) {
    Put(x0, y0, c);
    if (x0 == x1 && y0 == y1) break;
    int e2 = 2 * err;
    if (e2 >= dy) { err += dy; x0 += sx; }
    if (e2 <= dx) { err += dx; y0 += sy; }
  }
}

void Canvas::VGradient(int y0, int y1, uint32_t top, uint32_t bottom) {
  // t never reaches 256: with y0 0 and y1 4 the rows get 0, 64, 128 and 192; max(1, ...) guards an
  // empty span.
  for (int y = y0; y < y1; ++y) Rect(0, y, w, 1, Mix(top, bottom, (y - y0) * 256 / std::max(1, y1 - y0)));
}

void Canvas::Blit(const Canvas& src, int x, int y, bool keyed) {
  for (int j = 0; j < src.h; ++j)
    for (int i = 0; i < src.w; ++i) {
      uint32_t c = src.px[size_t(j) * src.w + i];
      if (!keyed || c != KEY) Put(x + i, y + j, c);
    }
}

void Canvas::Outline(uint32_t c) {
  // Writes into a copy, so border pixels just drawn do not count as shape and the border stays one
  // pixel wide, judged by the four side neighbours.
  std::vector<uint32_t> out = px;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (Get(x, y) != KEY) continue;
      bool edge = Get(x - 1, y) != KEY || Get(x + 1, y) != KEY || Get(x, y - 1) != KEY || Get(x, y + 1) != KEY;
      if (edge) out[size_t(y) * w + x] = c;
    }
  px.swap(out);
}

void Canvas::MirrorX() {
  // Reverses each row in place.
  for (int y = 0; y < h; ++y) std::reverse(px.begin() + std::ptrdiff_t(y) * w, px.begin() + std::ptrdiff_t(y + 1) * w);
}

void Canvas::Silhouette(uint32_t c) {
  for (auto& p : px)
    if (p != KEY) p = c;
}

}  // namespace assetgen
