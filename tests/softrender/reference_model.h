// reference_model.h -- a slow per-pixel model of the software renderer, written straight from the formulas.
#pragma once

#include <cstdint>

namespace tervalo::testing {

// Which set of pixel rules a path follows.
enum class RefFamily { kPaste, kStretch, kTriangle, kRunLength };

struct RefSettings {
  int mode;
  int param;
  uint32_t tint;  // 0x00RRGGBB
};

struct RefSource {
  bool wide;                     // 32-bit pixels
  bool palette;
  bool alpha;
  uint32_t key;                  // transparent value as compared with the raw pixel
  const uint32_t* palette_rgb;   // palette entries as raw destination pixel values
};

// The raw source pixel as read from the image: a 32-bit word, a 16-bit value, a palette index, or (16-bit with
// alpha) the 32-bit word. run_kind is only read by the run-length family: 1 opaque, 2 partial.
struct RefPixelIn {
  uint32_t raw;
  bool has_graph;
  int graph_factor;  // the factor from the graph table, 0..255
  bool transparent;
  int run_kind;
};

// The new destination value (unchanged when the pixel is skipped or the mode draws nothing).
uint32_t RefBlitPixel(RefFamily family, const RefSettings& s, const RefSource& src, const RefPixelIn& in,
                      uint32_t dest);

// Solid colour rules of fills, lines (tint by (c * t) >> 8 when not white) and flat triangles (tint by table).
uint32_t RefSolidPixel(bool wide, const RefSettings& s, uint32_t colour, bool triangle, uint32_t dest);

// Source column of destination offset j in a stretch of source_side pixels over side pixels.
int RefStretchIndex(int j, int side, int source_side, bool mirrored);

// Blend-graph factor for a pixel value, from the transition parameter and range.
int RefGraphFactor(int parameter, int range, int value);

}  // namespace tervalo::testing
