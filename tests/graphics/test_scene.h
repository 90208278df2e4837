// test_scene.h -- one scene drawn from PNG, BMP and JPEG files with every kind of draw, for frame checks.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/graphics/draw_target.h"
#include "engine/tervalo.h"
#include "tests/graphics/image_files.h"

namespace tervalo::testing {

inline constexpr uint32_t kSceneKey = 0xFF00FF;

// 8 x 8: red, green / blue, key quadrants.
inline uint32_t SpriteColor(int x, int y) {
  if (y < 4) return x < 4 ? 0xFF0000u : 0x00FF00u;
  return x < 4 ? 0x0000FFu : kSceneKey;
}
// 16 x 8: a white frame and a yellow frame, each with a key-coloured column.
inline uint32_t SheetColor(int x, int) {
  if (x % 8 == 7) return kSceneKey;
  return x < 8 ? 0xFFFFFFu : 0xFFFF00u;
}
// 8 x 8: black left, white right; flat halves survive JPEG within the 5-6-5 buckets.
inline uint32_t PhotoColor(int x, int) { return x < 4 ? 0x000000u : 0xFFFFFFu; }

struct SceneHandles {
  int sprite = -1;
  int pieces[2] = {-1, -1};
  int photo = -1;
  int capture = -1;
};

// Writes the three files into `folder`, loads them and draws the scene onto the back screen.
inline void DrawScene(const std::string& folder, SceneHandles* h) {
  std::string png = folder + "/sprite.png";
  std::string bmp = folder + "/sheet.bmp";
  std::string jpg = folder + "/photo.jpg";
  ASSERT_TRUE(WritePngFile(png, 8, 8, SpriteColor));
  ASSERT_TRUE(WriteBmpFile(bmp, 16, 8, SheetColor));
  ASSERT_TRUE(WriteJpegFile(jpg, 8, 8, PhotoColor));
  SetImageColorKey(255, 0, 255);
  h->sprite = ReadGraphFile(png.c_str(), 0);
  ASSERT_GE(h->sprite, 0);
  ASSERT_EQ(ReadDividedGraphFile(bmp.c_str(), 2, 2, 1, 8, 8, h->pieces, 0), 0);
  h->photo = ReadGraphFile(jpg.c_str(), 0);
  ASSERT_GE(h->photo, 0);

  ASSERT_EQ(SelectDrawTarget(DRAW_TARGET_BACK), 0);
  ASSERT_EQ(ClearDrawTarget(nullptr), 0);
  ASSERT_EQ(DrawColorRect(0, 0, 64, 48, PackScreenColor(40, 80, 120), 1), 0);
  ASSERT_EQ(BlitGraph(2, 2, h->sprite, 0), 0);                       // whole, opaque
  ASSERT_EQ(BlitGraph(12, 2, h->sprite, 1), 0);                      // whole, colour-keyed
  ASSERT_EQ(BlitGraphPart(22, 2, 4, 0, 4, 8, h->sprite, 1, 0), 0);   // right half only
  ASSERT_EQ(BlitGraphStretched(30, 2, 46, 18, h->sprite, 1), 0);     // doubled
  ASSERT_EQ(BlitGraphMirrored(48, 2, h->sprite, 1), 0);
  ASSERT_EQ(BlitGraph(2, 20, h->pieces[0], 1), 0);
  ASSERT_EQ(BlitGraph(12, 20, h->pieces[1], 1), 0);
  ASSERT_EQ(BlitGraph(22, 20, h->photo, 0), 0);
  ASSERT_EQ(DrawColorRect(1, 30, 21, 40, PackScreenColor(255, 255, 0), 0), 0);  // outline
  h->capture = CreateBlankGraph(16, 8, 0);
  ASSERT_GE(h->capture, 0);
  ASSERT_EQ(CopyDrawTargetToGraph(2, 2, 18, 10, h->capture, 0), 0);
  ASSERT_EQ(BlitGraph(40, 30, h->capture, 0), 0);
  ASSERT_EQ(PresentScreen(), 0);
}

}  // namespace tervalo::testing
