// mask_scene.h -- one frame drawn over a background through the mask screen, with two kinds of mask regions.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "engine/font/font.h"
#include "engine/graphics/draw_target.h"
#include "engine/graphics/graph_make.h"
#include "engine/graphics/masks/mask_creators.h"
#include "engine/graphics/masks/mask_screen.h"
#include "engine/tervalo.h"
#include "tests/graphics/graphics_fixture.h"

namespace tervalo::testing {

struct MaskRegion {
  RECT rect;
  uint8_t value;
};
// Non-zero bytes of two values on a 64 x 48 screen; the rest of the bytes stay 0.
inline constexpr MaskRegion kMaskRegions[] = {{{0, 0, 20, 48}, 1}, {{40, 10, 50, 30}, 200}};

inline bool MaskByteSetAt(int x, int y) {
  for (const MaskRegion& r : kMaskRegions) {
    if (x >= r.rect.left && x < r.rect.right && y >= r.rect.top && y < r.rect.bottom) return true;
  }
  return false;
}

inline void FillMaskRegions() {
  for (const MaskRegion& r : kMaskRegions) ASSERT_EQ(FillMaskBytes(r.rect, r.value), 0);
}

// A 12 x 10 gradient with a colour-keyed corner.
inline int MakeMaskSprite() {
  GraphImage image = MakeImage(12, 10, [](int x, int y) {
    return x < 3 && y < 3 ? 0xFF00FFu : static_cast<uint32_t>((x * 20) << 16 | (y * 25) << 8 | 90);
  });
  SetImageColorKey(255, 0, 255);
  int sprite = MakeGraphFromGraphImage(&image, nullptr, 1, 0, 0);
  FreeGraphImage(&image);
  return sprite;
}

// Boxes, graphics (whole, keyed, stretched), an outline, text, and draws that run past the screen's edges;
// with `quad`, a graphic on a turned quadrilateral too (the two paths differ on those).
inline void DrawMaskScene(int sprite, int font, bool quad = false) {
  ASSERT_EQ(DrawColorRect(4, 4, 60, 20, PackScreenColor(250, 40, 40), 1), 0);
  ASSERT_EQ(BlitGraph(10, 24, sprite, 1), 0);
  ASSERT_EQ(BlitGraphStretched(30, 22, 54, 42, sprite, 1), 0);
  if (quad) {
    ASSERT_EQ(BlitGraphQuadF(14.0f, 6.0f, 36.0f, 6.0f, 36.0f, 18.0f, 14.0f, 18.0f, sprite, 0), 0);
  }
  ASSERT_EQ(DrawColorRect(2, 2, 62, 46, PackScreenColor(255, 255, 0), 0), 0);
  ASSERT_EQ(BlitGraph(-6, 40, sprite, 1), 0);
  ASSERT_EQ(DrawColorRect(56, 30, 90, 60, PackScreenColor(40, 200, 90), 1), 0);
  if (font >= 0) {
    ASSERT_EQ(DrawFontString(8, 28, "Ab", PackScreenColor(255, 255, 255), font, 0, 0), 0);
  }
}

// Rows of colours straight onto the screen, with the mask screen off.
inline void DrawMaskBackground() {
  EnableMaskScreen(0);
  ASSERT_EQ(ClearDrawTarget(nullptr), 0);
  for (int y = 0; y < 48; ++y) ASSERT_EQ(DrawColorRect(0, y, 64, y + 1, PackScreenColor(y * 5, 255 - y * 5, 128), 1), 0);
}

// The background, then the scene through the mask screen when `masked`.
inline void DrawMaskFrame(int sprite, int font, bool masked, bool quad = false) {
  ASSERT_NO_FATAL_FAILURE(DrawMaskBackground());
  if (masked) {
    ASSERT_EQ(EnableMaskScreen(1), 0);
  }
  ASSERT_EQ(IsMaskScreenEnabled(), masked);
  ASSERT_NO_FATAL_FAILURE(DrawMaskScene(sprite, font, quad));
  ASSERT_EQ(PresentScreen(), 0);
}

}  // namespace tervalo::testing
