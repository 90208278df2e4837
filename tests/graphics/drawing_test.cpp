// drawing_test.cpp -- exact software frames of the drawing functions, and the present that shows them.
#include "engine/graphics/draw_target.h"
#include "engine/graphics/graph_make.h"
#include "engine/graphics/graph_record.h"
#include "engine/graphics/present.h"
#include "tests/graphics/graphics_fixture.h"

namespace tervalo::testing {
namespace {

using DrawingTest = GraphicsTest;

// Colours are 0xRRGGBB; kKey matches the colour key set in SetUp.
constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kGreen = 0x00FF00;
constexpr uint32_t kBlue = 0x0000FF;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kKey = 0xFF00FF;

// 4 x 2: red, green, blue, key / white, key, red, green.
uint32_t Pattern(int x, int y) {
  // Indexed as [y][x], so only x 0..3 and y 0..1 are valid.
  static const uint32_t colors[2][4] = {{kRed, kGreen, kBlue, kKey}, {kWhite, kKey, kRed, kGreen}};
  return colors[y][x];
}

// Turns a pattern colour into the screen's 16-bit form for comparison.
uint16_t As565(uint32_t c) { return Rgb565((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF); }

class PatternDrawingTest : public DrawingTest {
 protected:
  void SetUp() override {
    DrawingTest::SetUp();
    // The colour key is set before the graphic is made from the image.
    SetImageColorKey(255, 0, 255);
    GraphImage image = MakeImage(4, 2, Pattern);
    graph_ = MakeGraphFromGraphImage(&image, nullptr, 1, 0, 0);
    FreeGraphImage(&image);
    ASSERT_GE(graph_, 0);
    // A background distinct from every pattern colour shows which pixels a draw left alone.
    background_ = PackScreenColor(10, 20, 30);
    ASSERT_EQ(DrawFilledRect(0, 0, kScreenWidth, kScreenHeight, background_), 0);
  }
  // Stays -1 unless SetUp makes the graphic.
  int graph_ = -1;
  uint32_t background_ = 0;
};

// With flag 0 every pixel is copied, key included; with flag 1 key pixels are skipped and show the
// background.
TEST_F(PatternDrawingTest, WholeOpaqueAndColourKeyed) {
  ASSERT_EQ(BlitGraph(1, 1, graph_, 0), 0);
  ASSERT_EQ(BlitGraph(10, 1, graph_, 1), 0);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 4; ++x) {
      EXPECT_EQ(ScreenPixel(1 + x, 1 + y), As565(Pattern(x, y))) << x << "," << y;
      uint16_t keyed = Pattern(x, y) == kKey ? static_cast<uint16_t>(background_) : As565(Pattern(x, y));
      EXPECT_EQ(ScreenPixel(10 + x, 1 + y), keyed) << x << "," << y;
    }
  }
  // Pixels just outside the blit on the left and right are untouched.
  EXPECT_EQ(ScreenPixel(0, 0), background_);
  EXPECT_EQ(ScreenPixel(5, 1), background_);
}

// Stretching to 8 x 4 repeats each source pixel 2 x 2, so pixel (x, y) is Pattern(x / 2, y / 2).
// Mirroring maps column x to 3 - x, stretching to the graphic's own size matches a plain blit, and
// the part's last argument mirrors the two columns taken.
TEST_F(PatternDrawingTest, StretchedMirroredAndInParts) {
  ASSERT_EQ(BlitGraphStretched(0, 10, 8, 14, graph_, 0), 0);  // twice the size
  ASSERT_EQ(BlitGraphMirrored(20, 10, graph_, 0), 0);
  ASSERT_EQ(BlitGraphStretched(30, 10, 34, 12, graph_, 0), 0);  // own size
  ASSERT_EQ(BlitGraphPart(40, 10, 1, 0, 2, 2, graph_, 0, 0), 0);
  ASSERT_EQ(BlitGraphPart(50, 10, 1, 0, 2, 2, graph_, 0, 1), 0);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(ScreenPixel(x, 10 + y), As565(Pattern(x / 2, y / 2))) << x << "," << y;
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 4; ++x) {
      EXPECT_EQ(ScreenPixel(20 + x, 10 + y), As565(Pattern(3 - x, y)));
      EXPECT_EQ(ScreenPixel(30 + x, 10 + y), As565(Pattern(x, y)));
    }
    // The part (1..2) at (40, 10), and mirrored: source columns 2, 1 from left to right.
    EXPECT_EQ(ScreenPixel(39, 10 + y), background_);
    EXPECT_EQ(ScreenPixel(40, 10 + y), As565(Pattern(1, y)));
    EXPECT_EQ(ScreenPixel(41, 10 + y), As565(Pattern(2, y)));
    EXPECT_EQ(ScreenPixel(42, 10 + y), background_);
    EXPECT_EQ(ScreenPixel(49, 10 + y), background_);
    EXPECT_EQ(ScreenPixel(50, 10 + y), As565(Pattern(2, y)));
    EXPECT_EQ(ScreenPixel(51, 10 + y), As565(Pattern(1, y)));
    EXPECT_EQ(ScreenPixel(52, 10 + y), background_);
  }
}

// A part blit outside the area and a part blit with a refused handle must both leave the integer
// area, its float copy and the empty flag unchanged.
TEST_F(PatternDrawingTest, PartRestoresTheDrawAreaExactly) {
  ASSERT_EQ(SetDrawClipRect(5, 6, 40, 30), 0);
  RECT before;
  GetDrawClipRect(&before);
  float before_f[4];
  std::copy(g_DrawState.draw_area_f, g_DrawState.draw_area_f + 4, before_f);
  EXPECT_EQ(BlitGraphPart(50, 40, 0, 0, 2, 2, graph_, 0, 0), 0) << "outside the area: nothing drawn";
  EXPECT_EQ(BlitGraphPart(50, 40, 0, 0, 2, 2, 12345, 0, 1), -1);
  RECT after;
  GetDrawClipRect(&after);
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.bottom, before.bottom);
  EXPECT_EQ(std::vector<float>(before_f, before_f + 4),
            std::vector<float>(g_DrawState.draw_area_f, g_DrawState.draw_area_f + 4));
  EXPECT_EQ(g_DrawState.empty_area, 0);
  EXPECT_EQ(ScreenPixel(50, 40), background_);
}

// The left corner at 10.7 still yields columns 10..13 unscaled.
TEST_F(PatternDrawingTest, QuadOfTheGraphicsOwnRectangleIsUnscaled) {
  ASSERT_EQ(BlitGraphQuadF(10.7f, 20.0f, 14.0f, 20.0f, 14.0f, 22.0f, 10.0f, 22.0f, graph_, 0), 0);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(ScreenPixel(10 + x, 20 + y), As565(Pattern(x, y))) << x << "," << y;
}

// Flag 0 outlines and flag 1 fills. Right and bottom are exclusive, so (10, 10, 20, 15) borders x
// 10..19 and y 10..14, and the reversed corners (30, 30, 27, 33) fill x 27..29 and y 30..32.
TEST_F(PatternDrawingTest, BoxesFilledAndOutlined) {
  uint32_t red = PackScreenColor(255, 0, 0);
  EXPECT_EQ(red, 0xF800u);
  ASSERT_EQ(DrawColorRect(10, 10, 20, 15, red, 0), 0);
  ASSERT_EQ(DrawColorRect(30, 30, 27, 33, red, 1), 0);  // corners given in reverse
  for (int y = 9; y <= 15; ++y) {
    for (int x = 9; x <= 20; ++x) {
      bool border = (x >= 10 && x <= 19 && y >= 10 && y <= 14) && (x == 10 || x == 19 || y == 10 || y == 14);
      EXPECT_EQ(ScreenPixel(x, y), border ? red : background_) << x << "," << y;
    }
  }
  for (int y = 29; y <= 33; ++y)
    for (int x = 26; x <= 30; ++x) {
      bool inside = x >= 27 && x < 30 && y >= 30 && y < 33;
      EXPECT_EQ(ScreenPixel(x, y), inside ? red : background_) << x << "," << y;
    }
}

// The copied region must fit in the target graphic: 5 x 2 into 4 x 2 is refused, and 4 x 2 copies
// back exactly.
TEST_F(PatternDrawingTest, CaptureIntoAGraphicAndDrawItBack) {
  ASSERT_EQ(BlitGraph(0, 0, graph_, 0), 0);
  int copy = CreateBlankGraph(4, 2, 0);
  ASSERT_GE(copy, 0);
  EXPECT_EQ(CopyDrawTargetToGraph(0, 0, 5, 2, copy, 0), -1) << "one pixel larger than the graphic";
  ASSERT_EQ(CopyDrawTargetToGraph(0, 0, 4, 2, copy, 0), 0);
  ASSERT_EQ(BlitGraph(30, 30, copy, 0), 0);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(ScreenPixel(30 + x, 30 + y), As565(Pattern(x, y)));
}

// An attached blend graph smaller than the drawn graphic makes blits fail without drawing. A
// parameter of 300 clamps to 255 and a range of -4 clamps to 0. Once the attached blend graph is
// released, blits fail until it is detached with -1.
TEST_F(PatternDrawingTest, BlendGraphMustCoverTheGraphic) {
  int small = CreateBlankGraph(2, 2, 0);
  int large = CreateBlankGraph(8, 8, 0);
  ASSERT_EQ(AttachBlendGraph(small, 128, 16), 0);
  EXPECT_EQ(g_DrawState.transition_param, 128);
  EXPECT_EQ(BlitGraph(0, 0, graph_, 0), -1) << "a 2 x 2 blend graph with a 4 x 2 graphic";
  EXPECT_EQ(BlitGraphStretched(0, 0, 8, 8, graph_, 0), -1);
  EXPECT_EQ(ScreenPixel(0, 0), background_);
  EXPECT_EQ(AttachBlendGraph(12345, 0, 0), -1);
  EXPECT_EQ(g_DrawState.blend_graph, small) << "a refused handle changes nothing";
  ASSERT_EQ(AttachBlendGraph(large, 300, -4), 0);
  EXPECT_EQ(g_DrawState.transition_param, 255);
  EXPECT_EQ(g_DrawState.transition_range, 0);
  EXPECT_EQ(BlitGraph(0, 0, graph_, 0), 0);
  ReleaseGraph(large, 0);
  EXPECT_EQ(BlitGraph(0, 0, graph_, 0), -1) << "the attached blend graph is gone";
  ASSERT_EQ(AttachBlendGraph(-1, 0, 0), 0);
  EXPECT_EQ(BlitGraph(0, 0, graph_, 0), 0);
  EXPECT_EQ(ScreenPixel(0, 0), As565(kRed));
}

// With an empty area, blits and fills return 0 and draw nothing, yet a mirrored blit still refuses
// the bad handle 777.
TEST_F(PatternDrawingTest, EmptyAreaDrawsNothingAndStillChecksMirroredHandles) {
  ASSERT_EQ(SetDrawClipRect(10, 10, 10, 200), 0);
  EXPECT_EQ(g_DrawState.empty_area, 1);
  EXPECT_EQ(BlitGraph(10, 10, graph_, 0), 0);
  EXPECT_EQ(DrawFilledRect(0, 0, 64, 48, 0), 0);
  EXPECT_EQ(BlitGraphMirrored(10, 10, 777, 0), -1);
  EXPECT_EQ(ScreenPixel(10, 10), background_);
}

// One present adds exactly one to the count. Each shown pixel must equal the 16-bit screen pixel
// widened through a top-down (height -1) 5-6-5 bitfields description. A zero-width region is
// refused.
TEST_F(PatternDrawingTest, PresentShowsTheScreenWidenedOnce) {
  ASSERT_EQ(BlitGraph(3, 4, graph_, 1), 0);
  int before = platform::GetPresentCount();
  ASSERT_EQ(PresentScreen(), 0);
  EXPECT_EQ(platform::GetPresentCount(), before + 1);
  platform::WindowPicture picture = platform::GetLastPresentedPicture();
  ASSERT_EQ(picture.width, kScreenWidth);
  ASSERT_EQ(picture.height, kScreenHeight);
  platform::BITMAPINFO info = platform::MakeBitfieldsInfo(1, -1, 16, 0xF800, 0x07E0, 0x001F);
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x)
      ASSERT_EQ(picture.pixels[y * kScreenWidth + x], platform::WidenToXrgb8888(ScreenPixel(x, y), &info))
          << x << "," << y;
  RECT empty{5, 5, 5, 9};
  EXPECT_EQ(PresentScreenRegion(&empty), -1);
}

TEST_F(PatternDrawingTest, DivisionCutsRowsAndHonoursTheCount) {
  // The colour changes every 2 pixels in each direction, so each 2 x 2 piece is one solid colour.
  GraphImage sheet = MakeImage(8, 6, [](int x, int y) { return static_cast<uint32_t>(((x / 2) * 40) << 16 | ((y / 2) * 60)); });
  int handles[12];
  std::fill(handles, handles + 12, -7);
  // 10 pieces from a 4 x 3 grid of 2 x 2 cells: only 10 handles are written, so handles[10] keeps
  // -7. Piece 9 is column 9 % 4 = 1 and row 9 / 4 = 2, giving (2, 4).
  ASSERT_EQ(CreateDivGraphFromGraphImage(&sheet, nullptr, 10, 4, 3, 2, 2, handles, 1, 0, 0), 0);
  EXPECT_EQ(handles[10], -7);
  EXPECT_EQ(LookupGraphRecord(handles[9])->x_in_store, 2);
  EXPECT_EQ(LookupGraphRecord(handles[9])->y_in_store, 4);
  int mirrored[4];
  // With the mirror flag, piece 0 starts at the right end: 2 x (4 - 1) = 6.
  ASSERT_EQ(CreateDivGraphFromGraphImage(&sheet, nullptr, 20, 4, 1, 2, 2, mirrored, 1, 1, 0), 0);
  EXPECT_EQ(LookupGraphRecord(mirrored[0])->x_in_store, 6) << "piece 0 at width x (x count - 1)";
  FreeGraphImage(&sheet);
}

}  // namespace
}  // namespace tervalo::testing
