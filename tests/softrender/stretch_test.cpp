// stretch_test.cpp -- the stretched paste: source mapping, exact clipping, reference rules and refusals.
#include <gtest/gtest.h>

#include "engine/softrender/softrender.h"
#include "softrender/source_cases.h"
#include "tests/support/row_loop_builds.h"

namespace tervalo::testing {
namespace {

class StretchTest : public SoftRenderTest {};

// The source columns a one-row stretch shows, read back through a source whose pixel x holds x.
std::vector<int> ShownColumns(int source_width, int x1, int x2, RECT area) {
  SoftImage src(source_width, 1, MEMIMG_FORMAT_XRGB8888);
  for (int x = 0; x < source_width; ++x) src.Set(x, 0, static_cast<uint32_t>(x));
  SoftImage dst(20, 1, MEMIMG_FORMAT_XRGB8888);
  dst.Fill(0xEEEEEEEE);
  g_SoftRenderSettings.blend_mode = BLEND_MODE_NONE;
  g_SoftRenderSettings.draw_tint = DRAW_TINT_WHITE;
  g_SoftRenderSettings.draw_area = area;
  RECT r{x1, 0, x2, 1};
  PasteStretchedMemImg(dst.get(), src.get(), &r, 0, nullptr);
  std::vector<int> shown;
  for (int x = 0; x < 20; ++x) {
    uint32_t v = dst.Get(x, 0);
    if (v != 0xEEEEEEEE) shown.push_back(static_cast<int>(v));
  }
  return shown;
}

TEST_F(StretchTest, DestinationColumnsShowTheSourceColumnsOfTheFixedPointSteps) {
  const RECT all{0, 0, 20, 1};
  EXPECT_EQ((std::vector<int>{0, 0, 1, 1, 2}), ShownColumns(3, 0, 5, all));
  EXPECT_EQ((std::vector<int>{0, 1, 3}), ShownColumns(5, 0, 3, all));
  EXPECT_EQ((std::vector<int>{0, 2, 4}), ShownColumns(7, 0, 3, all));
  EXPECT_EQ((std::vector<int>{0, 0, 0, 1, 1, 2, 2}), ShownColumns(3, 0, 7, all));
  EXPECT_EQ((std::vector<int>{0, 2, 4, 6}), ShownColumns(8, 0, 4, all));
  // Clipping changes which pixels are drawn, never what they show.
  EXPECT_EQ((std::vector<int>{2, 4, 6}), ShownColumns(8, 0, 4, RECT{1, 0, 20, 1}));
  EXPECT_EQ((std::vector<int>{0, 1, 1, 2, 2}), ShownColumns(3, 0, 7, RECT{2, 0, 20, 1}));
  EXPECT_EQ((std::vector<int>{0, 0}), ShownColumns(1, -1, 2, all));
  // Mirrored: corners given right to left.
  EXPECT_EQ((std::vector<int>{3, 3, 2, 2, 1, 1, 0, 0}), ShownColumns(4, 8, 0, all));
  EXPECT_EQ((std::vector<int>{3, 2, 1, 0}), ShownColumns(4, 4, 0, all));
}

// Every pixel of the destination after a stretch of src over rect, as the reference model says.
std::vector<uint32_t> ExpectedStretch(SoftImage& dst, RandomSource& src, RandomGraph* g, const RECT& rect,
                                      int transparent, const RECT& area) {
  const int sw = src.image->view.width, sh = src.image->view.height;
  int left = std::min(rect.left, rect.right), right = std::max(rect.left, rect.right);
  int top = std::min(rect.top, rect.bottom), bottom = std::max(rect.top, rect.bottom);
  bool same = right - left == sw && bottom - top == sh && rect.left < rect.right && rect.top < rect.bottom;
  RefFamily family = same ? RefFamily::kPaste : RefFamily::kStretch;
  std::vector<uint32_t> expected = dst.Snapshot();
  RefSettings s{g_SoftRenderSettings.blend_mode, g_SoftRenderSettings.blend_param, g_SoftRenderSettings.draw_tint};
  for (int py = std::max(top, int{area.top}); py < std::min(bottom, int{area.bottom}); ++py) {
    for (int px = std::max(left, int{area.left}); px < std::min(right, int{area.right}); ++px) {
      int col = RefStretchIndex(px - left, right - left, sw, rect.right < rect.left);
      int row = RefStretchIndex(py - top, bottom - top, sh, rect.bottom < rect.top);
      RefPixelIn in{src.image->Get(col, row), g != nullptr, g ? g->Factor(col, row) : 0, transparent != 0, 0};
      uint32_t& d = expected[static_cast<size_t>(py) * dst.view.width + px];
      d = RefBlitPixel(family, s, src.ref, in, d);
    }
  }
  return expected;
}

TEST_F(StretchTest, EveryModeAndVariantMatchesTheReferenceWithCanaryBorders) {
  std::mt19937 rng(99);
  const RECT area{2, 1, 17, 12};
  const RECT rects[] = {{1, 1, 14, 10}, {14, 11, 1, 0}, {3, 2, 6, 4}, {-4, -3, 9, 15}, {4, 3, 11, 8}};
  for (bool wide : {false, true}) {
    for (SourceKind kind : {SourceKind::kDirect, SourceKind::kAlpha, SourceKind::kPalette}) {
      RandomSource src(wide, kind, 7, 5, rng);
      RandomGraph graph(7, 5, rng);
      SoftImage dst(19, 14, wide ? MEMIMG_FORMAT_XRGB8888 : MEMIMG_FORMAT_RGB565);
      for (int mode : kSweepModes) {
        for (int param : kSweepParams) {
          for (uint32_t tint : kSweepTints) {
            for (bool with_graph : {false, true}) {
              for (int transparent : {0, 1}) {
                for (const RECT& rect : rects) {
                  RandomFill(dst, rng);
                  SetDraw(mode, param, tint, area);
                  RandomGraph* g = with_graph ? &graph : nullptr;
                  std::vector<uint32_t> expected = ExpectedStretch(dst, src, g, rect, transparent, area);
                  PasteStretchedMemImg(dst.get(), src.image->get(), &rect, transparent,
                                       g ? g->image->get() : nullptr);
                  ASSERT_EQ(expected, dst.Snapshot())
                      << (wide ? "32" : "16") << "-bit " << KindName(kind) << " mode " << mode << " param "
                      << param << " tint " << std::hex << tint << std::dec << " graph " << with_graph
                      << " transparent " << transparent << " rect " << rect.left << "," << rect.top << ","
                      << rect.right << "," << rect.bottom;
                }
              }
            }
          }
        }
      }
    }
  }
}

// Twice as wide as the source: the doubled copy's vector loop, its odd first column when the left edge is
// clipped by an odd count, its tail when the right edge cuts a pair, and sources of every width up to several
// vectors. Mirrored, keyed and blended draws of the same rectangles take the general loop and must agree too.
// Upside down, the doubled copy still runs, walking the source rows backwards.
TEST_F(StretchTest, TwiceAsWideMatchesTheReferenceAtEveryClip) {
  test_support::ForEachRowLoopBuild([&] {
    std::mt19937 rng(2024);
    struct Setting {
      int mode, param, transparent;
      bool mirrored;
      bool upside_down;
    };
    const Setting settings[] = {{BLEND_MODE_NONE, 0, 0, false, false}, {BLEND_MODE_ALPHA, 255, 0, false, false},
                                {BLEND_MODE_NONE, 0, 0, true, false},  {BLEND_MODE_NONE, 0, 1, false, false},
                                {BLEND_MODE_ADD, 255, 0, false, false}, {BLEND_MODE_NONE, 0, 0, false, true}};
    const RECT areas[] = {{0, 0, 90, 9}, {3, 1, 90, 8}, {4, 0, 37, 9}, {1, 2, 22, 7}};
    for (bool wide : {false, true}) {
      SoftImage dst(90, 9, wide ? MEMIMG_FORMAT_XRGB8888 : MEMIMG_FORMAT_RGB565);
      for (int source_width = 1; source_width <= 41; ++source_width) {
        RandomSource src(wide, SourceKind::kDirect, source_width, 3, rng);
        for (const Setting& set : settings) {
          for (const RECT& area : areas) {
            for (int height : {6, 7, 2}) {  // rows doubled, rows stepped unevenly, and a row skipped
              RECT rect{2, 1, 2 + 2 * source_width, 1 + height};
              if (set.mirrored) std::swap(rect.left, rect.right);
              if (set.upside_down) std::swap(rect.top, rect.bottom);
              RandomFill(dst, rng);
              SetDraw(set.mode, set.param, DRAW_TINT_WHITE, area);
              std::vector<uint32_t> expected = ExpectedStretch(dst, src, nullptr, rect, set.transparent, area);
              PasteStretchedMemImg(dst.get(), src.image->get(), &rect, set.transparent, nullptr);
              ASSERT_EQ(expected, dst.Snapshot())
                  << (wide ? "32" : "16") << "-bit source width " << source_width << " mode " << set.mode
                  << " mirrored " << set.mirrored << " upside down " << set.upside_down << " transparent " << set.transparent << " area " << area.left
                  << "," << area.top << "," << area.right << "," << area.bottom << " height " << height;
            }
          }
        }
      }
    }
  });
}

// A stretch onto a view of its own source's image: apart from its source, or overlapping it. Where they overlap
// the draw takes the general loop, whose result is the one drawing pixel by pixel in row order gives (reading
// what it already wrote), a row that shows the same source row as the row above being a copy of that row.
TEST_F(StretchTest, TwiceAsWideOntoItsOwnImageReadsPixelsInDrawingOrder) {
  test_support::ForEachRowLoopBuild([&] {
    const int kTops[] = {2, 0};  // below the source rows, and over them
    for (bool wide : {false, true}) {
      for (int top : kTops) {
        std::mt19937 rng(5);
        SoftImage image(48, 6, wide ? MEMIMG_FORMAT_XRGB8888 : MEMIMG_FORMAT_RGB565);
        RandomFill(image, rng);
        MEMIMG source{};
        MakeMemImgView(&source, image.get(), 3, 0, 20, 2);
        std::vector<uint32_t> expected = image.Snapshot();
        auto at = [&](int x, int y) -> uint32_t& { return expected[static_cast<size_t>(y) * image.view.width + x]; };
        for (int y = 0; y < 4; ++y) {
          for (int x = 0; x < 40; ++x) at(1 + x, top + y) = (y & 1) ? at(1 + x, top + y - 1) : at(3 + x / 2, y / 2);
        }
        SetDraw(BLEND_MODE_NONE, 0, DRAW_TINT_WHITE, RECT{0, 0, 48, 6});
        RECT rect{1, top, 41, top + 4};
        PasteStretchedMemImg(image.get(), &source, &rect, 0, nullptr);
        EXPECT_EQ(expected, image.Snapshot()) << (wide ? "32" : "16") << "-bit, top " << top;
        ReleaseMemImg(&source);
      }
    }
  });
}

TEST_F(StretchTest, WorkedValuesWhereTheStretchDiffersFromThePaste) {
  SoftImage src32(2, 1, MEMIMG_FORMAT_XRGB8888), dst32(4, 1, MEMIMG_FORMAT_XRGB8888);
  RECT r{0, 0, 4, 1};
  src32.Fill(0x030303);
  dst32.Fill(0xAA010101);
  SetDraw(BLEND_MODE_ALPHA, 128, DRAW_TINT_WHITE, RECT{0, 0, 4, 1});
  PasteStretchedMemImg(dst32.get(), src32.get(), &r, 0, nullptr);
  EXPECT_EQ(0xAA020202u, dst32.Get(0, 0));

  SoftImage src16(2, 1, MEMIMG_FORMAT_RGB565), dst16(4, 1, MEMIMG_FORMAT_RGB565);
  src16.Fill(0xFFFF);
  dst16.Fill(0);
  SetDraw(BLEND_MODE_ALPHA, 100, DRAW_TINT_WHITE, RECT{0, 0, 4, 1});
  PasteStretchedMemImg(dst16.get(), src16.get(), &r, 0, nullptr);
  EXPECT_EQ(0x630Cu, dst16.Get(0, 0));
  src16.Fill(0);
  dst16.Fill(0xFFFF);
  SetDraw(BLEND_MODE_ALPHA, 128, DRAW_TINT_WHITE, RECT{0, 0, 4, 1});
  PasteStretchedMemImg(dst16.get(), src16.get(), &r, 0, nullptr);
  EXPECT_EQ(0x8410u, dst16.Get(0, 0));

  // An alpha source is weighted by its alpha even at 255 without the transparent flag; with it, copied whole.
  SoftImage a32(2, 1, MEMIMG_FORMAT_XRGB8888, 0, 1);
  a32.Fill(0xFFFFFFFF);
  dst32.Fill(0x55000000);
  SetDraw(BLEND_MODE_NONE, 0, DRAW_TINT_WHITE, RECT{0, 0, 4, 1});
  PasteStretchedMemImg(dst32.get(), a32.get(), &r, 0, nullptr);
  EXPECT_EQ(0x55FEFEFEu, dst32.Get(0, 0));
  PasteStretchedMemImg(dst32.get(), a32.get(), &r, 1, nullptr);
  EXPECT_EQ(0xFFFFFFFFu, dst32.Get(0, 0));
  a32.Fill(0x80FFFFFF);
  dst32.Fill(0);
  PasteStretchedMemImg(dst32.get(), a32.get(), &r, 0, nullptr);
  EXPECT_EQ(0x7F7F7Fu, dst32.Get(0, 0));

  SoftImage a16(2, 1, MEMIMG_FORMAT_RGB565, 0, 1);
  a16.Fill(0x00FFFFFF);
  dst16.Fill(0);
  PasteStretchedMemImg(dst16.get(), a16.get(), &r, 0, nullptr);
  EXPECT_EQ(0xF7DEu, dst16.Get(0, 0));
}

TEST_F(StretchTest, DegenerateRectanglesAndSourcesDrawNothing) {
  SoftImage src(4, 4, MEMIMG_FORMAT_RGB565);
  src.Fill(0xFFFF);
  SoftImage empty(1, 1, MEMIMG_FORMAT_RGB565);
  empty.view.width = 0;  // a view with no columns
  SoftImage dst(8, 8, MEMIMG_FORMAT_RGB565);
  dst.Fill(0);
  SoftImage small_graph(3, 4, MEMIMG_FORMAT_MONO8);
  small_graph.Fill(255);
  SetDraw(BLEND_MODE_NONE, 0, DRAW_TINT_WHITE, RECT{0, 0, 8, 8});
  const RECT flat[] = {{2, 2, 2, 6}, {2, 2, 6, 2}};
  for (const RECT& r : flat) PasteStretchedMemImg(dst.get(), src.get(), &r, 0, nullptr);
  RECT r{0, 0, 8, 8};
  PasteStretchedMemImg(dst.get(), empty.get(), &r, 0, nullptr);
  PasteStretchedMemImg(dst.get(), src.get(), &r, 0, small_graph.get());
  PasteStretchedMemImg(dst.get(), src.get(), nullptr, 0, nullptr);
  // A source more than 65536 times the rectangle's side has no scale to step by.
  SoftImage wide_src(65537, 1, MEMIMG_FORMAT_RGB565);
  wide_src.Fill(0xFFFF);
  RECT one{0, 0, 1, 3};
  PasteStretchedMemImg(dst.get(), wide_src.get(), &one, 0, nullptr);
  for (uint32_t v : dst.Snapshot()) EXPECT_EQ(0u, v);
}

}  // namespace
}  // namespace tervalo::testing
