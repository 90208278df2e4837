// fill_line_test.cpp -- rectangle fills and lines: solid rules, clipping, and lines stopping before their end.
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "engine/softrender/softrender.h"
#include "softrender/source_cases.h"
#include "tests/support/row_loop_builds.h"

namespace tervalo::testing {
namespace {

class FillLineTest : public SoftRenderTest {};

TEST_F(FillLineTest, FillsMatchTheSolidRulesInsideTheAreaAndNothingElse) {
  // Runs the whole body once per row-loop build, so every build's fill kernels must produce the
  // same pixels.
  test_support::ForEachRowLoopBuild([&] {
    std::mt19937 rng(11);
    const RECT area{2, 1, 13, 9};
    // The second rectangle has its corners swapped, the third covers more than the image, and the
    // fourth crosses the area's top and right edges.
    const RECT rects[] = {{4, 3, 9, 7}, {9, 7, 4, 3}, {-5, -5, 40, 40}, {11, 0, 20, 4}};
    for (bool wide : {false, true}) {
      SoftImage dst(15, 11, wide ? MEMIMG_FORMAT_XRGB8888 : MEMIMG_FORMAT_RGB565);
      for (int mode : kSweepModes) {
        for (int param : kSweepParams) {
          for (uint32_t tint : kSweepTints) {
            for (const RECT& rect : rects) {
              uint32_t colour = std::uniform_int_distribution<uint32_t>()(rng);
              RandomFill(dst, rng);
              std::vector<uint32_t> expected = dst.Snapshot();
              // Normalises the corners first, so a swapped rectangle is expected to fill the same
              // pixels as its ordered form.
              RECT r{std::min(rect.left, rect.right), std::min(rect.top, rect.bottom), std::max(rect.left, rect.right),
                     std::max(rect.top, rect.bottom)};
              // Covered pixels are the half-open overlap of rectangle and draw area: {4, 3, 9, 7}
              // inside {2, 1, 13, 9} gives x 4..8 and y 3..6.
              for (int y = std::max(r.top, area.top); y < std::min(r.bottom, area.bottom); ++y) {
                for (int x = std::max(r.left, area.left); x < std::min(r.right, area.right); ++x) {
                  // 15 is the image width, so the index is row times width plus column.
                  uint32_t& d = expected[static_cast<size_t>(y) * 15 + x];
                  d = RefSolidPixel(wide, RefSettings{mode, param, tint}, colour, false, d);
                }
              }
              SetDraw(mode, param, tint, area);
              FillRectMemImg(dst.get(), &rect, static_cast<int>(colour));
              ASSERT_EQ(expected, dst.Snapshot()) << wide << " mode " << mode << " param " << param << " tint "
                                                  << std::hex << tint;
            }
          }
        }
      }
    }
  });
}

TEST_F(FillLineTest, FillWorkedValuesAndEdges) {
  SoftImage dst(9, 3, MEMIMG_FORMAT_XRGB8888);
  dst.Fill(0);
  // A null rectangle fills the whole draw area. Tint 0xFFFF80 on white gives a result consistent
  // with floor(255 * 255 / 256) = 254 and floor(255 * 128 / 256) = 127.
  SetDraw(BLEND_MODE_NONE, 0, 0xFFFF80, RECT{0, 0, 9, 3});
  FillRectMemImg(dst.get(), nullptr, 0xFFFFFF);
  EXPECT_EQ(Rgb32(254, 254, 127), dst.Get(8, 2));
  // With the white tint the colour is written unchanged.
  SetDraw(BLEND_MODE_NONE, 0, DRAW_TINT_WHITE, RECT{0, 0, 9, 3});
  FillRectMemImg(dst.get(), nullptr, 0xFFFFFF);
  EXPECT_EQ(0xFFFFFFu, dst.Get(0, 0));

  // An odd-width 16-bit row writes exactly its pixels.
  SoftImage d16(8, 2, MEMIMG_FORMAT_RGB565);
  d16.Fill(0);
  // Five pixels, x 1..5, an odd count in a 16-bit row; the neighbours at x 0 and 6 must stay 0.
  RECT odd{1, 0, 6, 1};
  FillRectMemImg(d16.get(), &odd, 0xFFFF);
  EXPECT_EQ((std::vector<uint32_t>{0, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
            d16.Snapshot());

  // The draw area reaching past a smaller image is clamped to the image.
  SoftImage small(3, 2, MEMIMG_FORMAT_RGB565);
  small.Fill(0);
  SetDraw(BLEND_MODE_NONE, 0, DRAW_TINT_WHITE, RECT{0, 0, 640, 480});
  FillRectMemImg(small.get(), nullptr, 0x1234);
  for (uint32_t v : small.Snapshot()) EXPECT_EQ(0x1234u, v);

  // Palette and alpha destinations, and zero-size rectangles, are never changed.
  SoftImage pal(4, 4, MEMIMG_FORMAT_RGB565, 1), alpha(4, 4, MEMIMG_FORMAT_RGB565, 0, 1);
  pal.Fill(5);
  alpha.Fill(5);
  FillRectMemImg(pal.get(), nullptr, 0x1234);
  FillRectMemImg(alpha.get(), nullptr, 0x1234);
  // Zero width (left equals right) means nothing is drawn, even though the height is 2.
  RECT flat{1, 1, 1, 3};
  small.Fill(0);
  FillRectMemImg(small.get(), &flat, 0x1234);
  for (uint32_t v : pal.Snapshot()) EXPECT_EQ(5u, v);
  for (uint32_t v : alpha.Snapshot()) EXPECT_EQ(5u, v);
  for (uint32_t v : small.Snapshot()) EXPECT_EQ(0u, v);
}

using Pixels = std::set<std::pair<int, int>>;

// Draws one white line on a cleared 40 x 30 16-bit image, with no blend and the given draw area,
// and returns every pixel that changed. It sets the global settings directly instead of calling
// SetDraw.
Pixels DrawnPixels(int x1, int y1, int x2, int y2, RECT area) {
  SoftImage dst(40, 30, MEMIMG_FORMAT_RGB565);
  dst.Fill(0);
  g_SoftRenderSettings.blend_mode = BLEND_MODE_NONE;
  g_SoftRenderSettings.draw_tint = DRAW_TINT_WHITE;
  g_SoftRenderSettings.draw_area = area;
  PlotLineMemImg(dst.get(), x1, y1, x2, y2, 0xFFFF);
  Pixels out;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x)
      if (dst.Get(x, y) != 0) out.insert({x, y});
  return out;
}

TEST_F(FillLineTest, LinesStopBeforeTheirEndPoint) {
  const RECT all{0, 0, 40, 30};
  Pixels row;
  for (int x = 10; x < 20; ++x) row.insert({x, 5});
  // A line from x 10 to x 20 covers x 10..19, because the end point is left out.
  EXPECT_EQ(row, DrawnPixels(10, 5, 20, 5, all));
  Pixels back;
  for (int x = 11; x <= 20; ++x) back.insert({x, 5});
  // Drawn backwards, the line starts at x 20 and stops before x 10, so it covers 11..20 rather
  // than the same pixels.
  EXPECT_EQ(back, DrawnPixels(20, 5, 10, 5, all));
  // Slope 2/4: y steps once every two x steps, and the end point (4, 2) is left out.
  EXPECT_EQ((Pixels{{0, 0}, {1, 0}, {2, 1}, {3, 1}}), DrawnPixels(0, 0, 4, 2, all));
  EXPECT_EQ((Pixels{{0, 0}, {0, 1}, {1, 2}, {1, 3}}), DrawnPixels(0, 0, 2, 4, all));
  EXPECT_TRUE(DrawnPixels(7, 7, 7, 7, all).empty());
  Pixels clipped;
  for (int x = 0; x < 10; ++x) clipped.insert({x, 5 + x / 2});
  // At slope 1/2 the line reaches x 0 at y 5, and the visible part keeps y = 5 + x / 2. Clipping
  // therefore keeps the unclipped line's rounding instead of restarting at the edge.
  EXPECT_EQ(clipped, DrawnPixels(-10, 0, 10, 10, all));
  EXPECT_TRUE(DrawnPixels(-9, 3, -2, 8, all).empty());
  EXPECT_TRUE(DrawnPixels(3, 31, 9, 40, all).empty());
  // Clipped to the draw area, and to the image when the area is larger than it.
  for (auto p : DrawnPixels(-50, 12, 90, 12, RECT{5, 0, 25, 30})) EXPECT_TRUE(p.first >= 5 && p.first < 25);
  // An area larger than the image is clamped to the image's 40 columns.
  EXPECT_EQ(40u, DrawnPixels(-50, 12, 90, 12, RECT{0, 0, 400, 300}).size());
}

TEST_F(FillLineTest, AnOutlineListTouchesEachCornerOnce) {
  SoftImage dst(30, 20, MEMIMG_FORMAT_XRGB8888);
  dst.Fill(0);
  // Full-strength add would turn a pixel drawn twice into 0x020202, so finding only 0x010101
  // proves no overlap.
  SetDraw(BLEND_MODE_ADD, 255, DRAW_TINT_WHITE, RECT{0, 0, 30, 20});
  const SoftLineRecord outline[4] = {{10, 10, 19, 10, 0x010101, 99},
                                     {19, 10, 19, 14, 0x010101, 0},
                                     {19, 14, 10, 14, 0x010101, 7},
                                     {10, 14, 10, 10, 0x010101, 255}};
  PlotLineListMemImg(dst.get(), outline, 4);
  int drawn = 0;
  for (uint32_t v : dst.Snapshot()) {
    if (v == 0) continue;
    ++drawn;
    EXPECT_EQ(0x010101u, v);  // once, never twice
  }
  // The horizontal edges cover 9 pixels each and the vertical edges 4 each. Because every line
  // leaves out its end point, each corner belongs to exactly one edge.
  EXPECT_EQ(9 * 2 + 4 * 2, drawn);
  std::vector<uint32_t> before = dst.Snapshot();
  // A count of zero draws nothing.
  PlotLineListMemImg(dst.get(), outline, 0);
  EXPECT_EQ(before, dst.Snapshot());
}

TEST_F(FillLineTest, LinePixelsFollowTheSolidRules) {
  std::mt19937 rng(21);
  for (bool wide : {false, true}) {
    SoftImage dst(12, 3, wide ? MEMIMG_FORMAT_XRGB8888 : MEMIMG_FORMAT_RGB565);
    // Row 1 from x = 1 up to, not including, x = 11.
    auto covers = [](size_t i) { return i >= 12 + 1 && i < 12 + 11; };
    auto draw = [&](uint32_t colour) { PlotLineMemImg(dst.get(), 1, 1, 11, 1, static_cast<int>(colour)); };
    ASSERT_NO_FATAL_FAILURE(SweepSolidSettings(rng, dst, wide, false, RECT{0, 0, 12, 3}, covers, draw));
  }
}

}  // namespace
}  // namespace tervalo::testing
