// triangle_test.cpp -- triangle coverage by the rasteriser's rules, texture mapping, and its pixel modes.
#include <gtest/gtest.h>

#include "engine/softrender/softrender.h"
#include "softrender/source_cases.h"

namespace tervalo::testing {
namespace {

class TriangleTest : public SoftRenderTest {};

// A source whose pixel (x, y) holds a value that names it.
void NameEveryPixel(SoftImage& src) {
  // Pixel (3, 2) gets 0x100203. Values stay distinct while x is below 256, and the 0x100000 term
  // keeps even pixel (0, 0) non-zero.
  for (int y = 0; y < src.view.height; ++y)
    for (int x = 0; x < src.view.width; ++x) src.Set(x, y, 0x100000u + static_cast<uint32_t>(y * 256 + x));
}

// Draws the rectangle as two triangles that share the diagonal from (x + w, y) to (x, y + h). Each
// vertex's texture coordinate is its offset from (x, y), so pixel (px, py) shows texel (px - x, py
// - y). Both draws pass no key, no graph and colour 0.
void DrawQuad(SoftImage& dst, SoftImage& src, int x, int y, int w, int h) {
  SoftTriangleVertex a[3] = {{x, y, 0, 0}, {x + w, y, w, 0}, {x, y + h, 0, h}};
  SoftTriangleVertex b[3] = {{x + w, y, w, 0}, {x, y + h, 0, h}, {x + w, y + h, w, h}};
  RasterizeTriangleMemImg(dst.get(), src.get(), a, 0, nullptr, 0);
  RasterizeTriangleMemImg(dst.get(), src.get(), b, 0, nullptr, 0);
}

// The negative placements push the quad past the left and then the top of the draw area. Every
// pixel outside the 8 by 6 rectangle must keep 0xEEEEEEEE, so the right and bottom edges at x + w
// and y + h must not be drawn.
TEST_F(TriangleTest, AQuadOntoItsOwnRectangleWritesExactlyThatRectangleUnscaled) {
  struct Place { int x, y; };
  for (Place at : {Place{5, 4}, Place{-3, 2}, Place{2, -3}}) {
    SoftImage src(8, 6, MEMIMG_FORMAT_XRGB8888);
    NameEveryPixel(src);
    SoftImage dst(20, 16, MEMIMG_FORMAT_XRGB8888);
    dst.Fill(0xEEEEEEEE);
    SetDraw(BLEND_MODE_NONE, 0, DRAW_TINT_WHITE, RECT{0, 0, 20, 16});
    DrawQuad(dst, src, at.x, at.y, 8, 6);
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 20; ++x) {
        int tx = x - at.x, ty = y - at.y;
        bool inside = tx >= 0 && tx < 8 && ty >= 0 && ty < 6;
        uint32_t expected = inside ? src.Get(tx, ty) : 0xEEEEEEEEu;
        ASSERT_EQ(expected, dst.Get(x, y)) << "at " << at.x << "," << at.y << " pixel " << x << "," << y;
      }
    }
  }
}

TEST_F(TriangleTest, DegenerateTrianglesDrawNothingAndOneRowTrianglesDrawOneRow) {
  SoftImage dst(16, 16, MEMIMG_FORMAT_RGB565);
  SetDraw(BLEND_MODE_NONE, 0, DRAW_TINT_WHITE, RECT{0, 0, 16, 16});
  // A null source with 0xFFFF as the last argument draws a solid colour. These three shapes have
  // zero area, so the whole destination must still be 0.
  const SoftTriangleVertex collinear[3] = {{1, 1, 0, 0}, {5, 5, 0, 0}, {9, 9, 0, 0}};
  const SoftTriangleVertex one_row[3] = {{1, 3, 0, 0}, {9, 3, 0, 0}, {4, 3, 0, 0}};
  const SoftTriangleVertex one_column[3] = {{4, 1, 0, 0}, {4, 9, 0, 0}, {4, 5, 0, 0}};
  dst.Fill(0);
  for (auto* v : {collinear, one_row, one_column}) RasterizeTriangleMemImg(dst.get(), nullptr, v, 0, nullptr, 0xFFFF);
  for (uint32_t p : dst.Snapshot()) EXPECT_EQ(0u, p);
  // Moving the third vertex one row down gives the triangle a height of one row. Only row 3 may
  // then be covered, with both ends of its span drawn.
  const SoftTriangleVertex thin[3] = {{1, 3, 0, 0}, {9, 3, 0, 0}, {5, 4, 0, 0}};
  RasterizeTriangleMemImg(dst.get(), nullptr, thin, 0, nullptr, 0xFFFF);
  for (int y = 0; y < 16; ++y) {
    int drawn = 0;
    for (int x = 0; x < 16; ++x) drawn += dst.Get(x, y) != 0;
    EXPECT_EQ(y == 3 ? 9 : 0, drawn) << "row " << y;  // columns 1 to 9: both span ends belong to it
  }
}

TEST_F(TriangleTest, TextureCoordinatesOutsideTheSourceLeavePixelsUnchanged) {
  SoftImage src(4, 4, MEMIMG_FORMAT_RGB565);
  src.Fill(0xFFFF);
  SoftImage dst(16, 16, MEMIMG_FORMAT_RGB565);
  dst.Fill(0);
  SetDraw(BLEND_MODE_NONE, 0, DRAW_TINT_WHITE, RECT{0, 0, 16, 16});
  // u runs from -3 to 5 over 8 columns: only u = 0..3 is inside.
  const SoftTriangleVertex v[3] = {{0, 0, -3, 0}, {8, 0, 5, 0}, {0, 4, -3, 4}};
  // Column x maps to u = x - 3, so column 3 reads u 0 and column 6 reads u 3. Columns 0 to 2 and
  // column 7 lie outside the source and must stay 0.
  RasterizeTriangleMemImg(dst.get(), src.get(), v, 0, nullptr, 0);
  for (int x = 0; x < 16; ++x) EXPECT_EQ(x >= 3 && x <= 6 ? 0xFFFFu : 0u, dst.Get(x, 0)) << "column " << x;
}

// Alpha blending at 100 makes each result depend on what lay underneath. A draw under a smaller
// area must therefore equal the full draw inside the area and the untouched contents outside it.
TEST_F(TriangleTest, ClippingDrawsExactlyTheUnclippedPixelsInsideTheArea) {
  std::mt19937 rng(5);
  SoftImage src(12, 10, MEMIMG_FORMAT_XRGB8888);
  NameEveryPixel(src);
  // These vertices run past the destination's edges and come in differing orders around the
  // triangle.
  const SoftTriangleVertex tris[][3] = {
      {{-5, 2, 0, 0}, {17, -4, 11, 0}, {6, 19, 5, 9}},
      {{3, 1, 0, 0}, {15, 8, 11, 4}, {1, 14, 2, 9}},
      {{14, 14, 11, 9}, {0, 0, 0, 0}, {16, 3, 11, 0}},
  };
  for (const auto& t : tris) {
    SoftImage full(20, 20, MEMIMG_FORMAT_XRGB8888), clipped(20, 20, MEMIMG_FORMAT_XRGB8888);
    RandomFill(full, rng);
    std::vector<uint32_t> before = full.Snapshot();
    // Copies the random contents so both draws start from identical pixels.
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x) clipped.Set(x, y, full.Get(x, y));
    SetDraw(BLEND_MODE_ALPHA, 100, DRAW_TINT_WHITE, RECT{0, 0, 20, 20});
    RasterizeTriangleMemImg(full.get(), src.get(), t, 0, nullptr, 0);
    // The area is set only after the full draw, so the first draw is clipped by the whole 20 by 20
    // destination alone.
    const RECT area{4, 3, 11, 9};
    SetDraw(BLEND_MODE_ALPHA, 100, DRAW_TINT_WHITE, area);
    RasterizeTriangleMemImg(clipped.get(), src.get(), t, 0, nullptr, 0);
    for (int y = 0; y < 20; ++y) {
      for (int x = 0; x < 20; ++x) {
        bool inside = x >= area.left && x < area.right && y >= area.top && y < area.bottom;
        uint32_t expected = inside ? full.Get(x, y) : before[static_cast<size_t>(y) * 20 + x];
        ASSERT_EQ(expected, clipped.Get(x, y)) << x << "," << y;
      }
    }
  }
}

TEST_F(TriangleTest, EveryModeAndVariantMatchesTheReferenceOnTheCoveredPixels) {
  std::mt19937 rng(8);
  const RECT area{1, 1, 15, 11};
  for (bool wide : {false, true}) {
    int format = wide ? MEMIMG_FORMAT_XRGB8888 : MEMIMG_FORMAT_RGB565;
    for (SourceKind kind : {SourceKind::kDirect, SourceKind::kAlpha, SourceKind::kPalette}) {
      RandomSource src(wide, kind, 9, 7, rng);
      src.ref.key = src.image->view.body->transparent_color;  // triangles compare the whole value
      RandomGraph graph(9, 7, rng);
      SoftImage dst(18, 13, format);
      // Coverage: a triangle with the identity mapping, so texel (x - 3, y - 2) lies under pixel (x, y).
      const SoftTriangleVertex tri[3] = {{3, 2, 0, 0}, {12, 2, 9, 0}, {3, 9, 0, 7}};
      // Finds coverage with an all-ones source drawn over zeros under the same area. Any pixel
      // left non-zero is one the triangle writes, clipping included.
      SoftImage plain_src(9, 7, format);
      plain_src.Fill(1);
      dst.Fill(0);
      SetDraw(BLEND_MODE_NONE, 0, DRAW_TINT_WHITE, area);
      RasterizeTriangleMemImg(dst.get(), plain_src.get(), tri, 0, nullptr, 0);
      std::vector<uint32_t> covered = dst.Snapshot();
      for (int mode : kSweepModes) {
        for (int param : kSweepParams) {
          for (uint32_t tint : kSweepTints) {
            for (bool with_graph : {false, true}) {
              for (int transparent : {0, 1}) {
                RandomFill(dst, rng);
                std::vector<uint32_t> expected = dst.Snapshot();
                RefSettings s{mode, param, tint};
                for (int y = 0; y < 13; ++y) {
                  for (int x = 0; x < 18; ++x) {
                    // Uncovered pixels keep their random value in the expectation. Comparing whole
                    // snapshots then checks that the draw leaves them unchanged.
                    if (covered[static_cast<size_t>(y) * 18 + x] == 0) continue;
                    // With the identity mapping, pixel (x, y) reads texel and graph factor (x - 3,
                    // y - 2). For example, pixel (3, 2) reads texel (0, 0).
                    RefPixelIn in{src.image->Get(x - 3, y - 2), with_graph,
                                  with_graph ? graph.Factor(x - 3, y - 2) : 0, transparent != 0, 0};
                    uint32_t& d = expected[static_cast<size_t>(y) * 18 + x];
                    d = RefBlitPixel(RefFamily::kTriangle, s, src.ref, in, d);
                  }
                }
                // The settings are applied only after the expectation is built from a snapshot of
                // the same random fill.
                SetDraw(mode, param, tint, area);
                RasterizeTriangleMemImg(dst.get(), src.image->get(), tri, transparent,
                                        with_graph ? graph.image->get() : nullptr, 0);
                ASSERT_EQ(expected, dst.Snapshot())
                    << (wide ? "32" : "16") << "-bit " << KindName(kind) << " mode " << mode << " param " << param
                    << " tint " << std::hex << tint << std::dec << " graph " << with_graph << " transparent "
                    << transparent;
              }
            }
          }
        }
      }
    }
  }
}

TEST_F(TriangleTest, SolidTrianglesTintByTableAndFollowTheSolidRules) {
  std::mt19937 rng(3);
  const RECT area{0, 0, 12, 12};
  const SoftTriangleVertex tri[3] = {{1, 1, 0, 0}, {11, 2, 0, 0}, {4, 11, 0, 0}};
  for (bool wide : {false, true}) {
    SoftImage dst(12, 12, wide ? MEMIMG_FORMAT_XRGB8888 : MEMIMG_FORMAT_RGB565);
    dst.Fill(0);
    SetDraw(BLEND_MODE_NONE, 0, DRAW_TINT_WHITE, area);
    // Colour 1 over a zeroed destination marks the covered pixels for the sweep's covers check.
    RasterizeTriangleMemImg(dst.get(), nullptr, tri, 0, nullptr, 1);
    std::vector<uint32_t> covered = dst.Snapshot();
    auto covers = [&](size_t i) { return covered[i] != 0; };
    // Each sweep step redraws the same triangle, only in a new solid colour.
    auto draw = [&](uint32_t colour) {
      RasterizeTriangleMemImg(dst.get(), nullptr, tri, 0, nullptr, static_cast<int>(colour));
    };
    ASSERT_NO_FATAL_FAILURE(SweepSolidSettings(rng, dst, wide, true, area, covers, draw));
  }
  // A solid white triangle under tint 0xFF8000 must come out as Rgb32(255, 128, 0), the tint's own
  // components, at pixel (0, 0).
  SoftImage one(4, 4, MEMIMG_FORMAT_XRGB8888);
  one.Fill(0);
  SetDraw(BLEND_MODE_NONE, 0, 0xFF8000, RECT{0, 0, 4, 4});
  const SoftTriangleVertex small[3] = {{0, 0, 0, 0}, {4, 0, 0, 0}, {0, 4, 0, 0}};
  RasterizeTriangleMemImg(one.get(), nullptr, small, 0, nullptr, 0xFFFFFF);
  EXPECT_EQ(Rgb32(255, 128, 0), one.Get(0, 0));
}

TEST_F(TriangleTest, PaletteSubtractAtZeroStillRunsThePackedSubtract) {
  SoftImage src(4, 4, MEMIMG_FORMAT_XRGB8888, 1, 0, 0xFFFF);
  // Palette entry 0 holds the same colour that the plain source is filled with below, and every
  // source pixel holds index 0.
  src.SetPaletteEntry(0, 0x00FFFFFF);
  src.view.body->palette_entries_used = 1;
  src.Fill(0);
  SoftImage plain(4, 4, MEMIMG_FORMAT_XRGB8888);
  plain.Fill(0x00FFFFFF);
  SoftImage dst(4, 4, MEMIMG_FORMAT_XRGB8888);
  dst.Fill(0x40102030);
  SetDraw(BLEND_MODE_SUBTRACT, 0, DRAW_TINT_WHITE, RECT{0, 0, 4, 4});
  const SoftTriangleVertex tri[3] = {{0, 0, 0, 0}, {4, 0, 4, 0}, {0, 4, 0, 4}};
  // Subtract with the plain source leaves the pixel at 0x40102030, while the palette source of the
  // same colour must change it to 0x00112130. The two sources therefore take different paths.
  RasterizeTriangleMemImg(dst.get(), plain.get(), tri, 0, nullptr, 0);
  EXPECT_EQ(0x40102030u, dst.Get(0, 0));
  RasterizeTriangleMemImg(dst.get(), src.get(), tri, 0, nullptr, 0);
  EXPECT_EQ(0x00112130u, dst.Get(0, 0));
}

}  // namespace
}  // namespace tervalo::testing
