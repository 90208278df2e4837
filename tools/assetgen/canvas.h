// canvas.h -- an RGB picture in memory with the few drawing primitives the asset generator needs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace assetgen {

// Colours are 0x00RRGGBB. Magenta is the transparent colour of every picture.
inline constexpr uint32_t KEY = 0xFF00FF;

uint32_t Rgb(int r, int g, int b);
uint32_t Mix(uint32_t a, uint32_t b, int t256);  // t256 = 0 gives a, 256 gives b
uint32_t Shade(uint32_t c, int percent);         // percent of each channel, clamped

struct Canvas {
  int w = 0, h = 0;
  std::vector<uint32_t> px;

  Canvas(int width, int height, uint32_t fill = KEY);
  uint32_t Get(int x, int y) const;
  void Put(int x, int y, uint32_t c);
  void Fill(uint32_t c);
  void Rect(int x, int y, int rw, int rh, uint32_t c);
  void FrameRect(int x, int y, int rw, int rh, uint32_t c);
  void Ellipse(double cx, double cy, double rx, double ry, uint32_t c);
  void Line(int x0, int y0, int x1, int y1, uint32_t c);
  void VGradient(int y0, int y1, uint32_t top, uint32_t bottom);
  // Copies src onto this canvas; KEY pixels of src are skipped when keyed.
  void Blit(const Canvas& src, int x, int y, bool keyed = true);
  // Draws a dark border around every non-KEY area (only into KEY pixels).
  void Outline(uint32_t c);
  void MirrorX();
  // Every non-KEY pixel becomes c.
  void Silhouette(uint32_t c);
};

}  // namespace assetgen
