// graph_transfer_test.cpp -- pixels into existing graphics: replacing, rectangles, solid paint, and reading
// the draw target back.
#include "engine/graphics/draw_target.h"
#include "engine/graphics/graph_make.h"
#include "engine/graphics/graph_record.h"
#include "engine/graphics/graph_transfer.h"
#include "engine/graphics/graphics_system.h"
#include "tests/graphics/graphics_fixture.h"

namespace tervalo::testing {
namespace {

using GraphTransferTest = GraphicsTest;

// Red rises 32 per column and green 64 per row, with blue fixed at 0x40. For example, (3, 2) gives
// 96, 128 and 0x40, the colour the replace test expects at the graphic's last pixel.
uint32_t Ramp(int x, int y) { return static_cast<uint32_t>((x * 32) << 16 | (y * 64) << 8 | 0x40); }

// Reads one 2-byte pixel, with rows spaced by the body's pitch, so it assumes the 16-bit screen
// the fixture starts. memcpy reads the value without relying on alignment.
uint16_t GraphPixel(int graph, int x, int y) {
  const GraphRecord* record = LookupGraphRecord(graph);
  uint16_t value;
  std::memcpy(&value, record->view.pixels + y * record->view.body->pitch + x * 2, 2);
  return value;
}

TEST_F(GraphTransferTest, ReplaceNeedsTheGraphicsSize) {
  int graph = CreateBlankGraph(4, 3, 0);
  GraphImage narrow = MakeImage(3, 3, Ramp);
  GraphImage exact = MakeImage(4, 3, Ramp);
  // A 3-wide image cannot replace a 4-wide graphic, and the refused call must leave its pixels at
  // the blank 0.
  EXPECT_EQ(ReplaceGraphPixels(&narrow, nullptr, graph, 0, 0, 0), -1);
  EXPECT_EQ(GraphPixel(graph, 2, 2), 0) << "unchanged";
  EXPECT_EQ(ReplaceGraphPixelsPlain(&narrow, graph), -1);
  EXPECT_EQ(ReplaceGraphPixels(&exact, nullptr, graph, 0, 0, 0), 0);
  EXPECT_EQ(GraphPixel(graph, 3, 2), Rgb565(96, 128, 0x40));
  FreeGraphImage(&narrow);
  FreeGraphImage(&exact);
}

TEST_F(GraphTransferTest, RectangleTransfersAreClippedToImageAndGraphic) {
  int graph = CreateBlankGraph(4, 4, 0);
  GraphImage image = MakeImage(3, 3, Ramp);
  // The rectangle reaches past the image's right and bottom; only the image's pixels arrive.
  RECT source{1, 1, 6, 6};
  // The source is clipped to the image's columns and rows 1 to 2. A 2 x 2 block lands at (0, 0),
  // and column 2 of the graphic stays blank.
  ASSERT_EQ(TransferGraphImageRectToGraph(nullptr, &image, nullptr, &source, 0, 0, graph, 0), 0);
  // Image pixel (1, 1) is Ramp(1, 1), which is 32, 64, 0x40.
  EXPECT_EQ(GraphPixel(graph, 0, 0), Rgb565(32, 64, 0x40));
  EXPECT_EQ(GraphPixel(graph, 1, 1), Rgb565(64, 128, 0x40));
  EXPECT_EQ(GraphPixel(graph, 2, 0), 0);
  // A destination past the graphic's edge is cut there; one wholly outside is refused.
  RECT whole{0, 0, 3, 3};
  // At (3, 3) only one pixel fits the 4 x 4 graphic: image pixel (0, 0), which is 0, 0, 0x40.
  ASSERT_EQ(TransferGraphImageRectToGraph(nullptr, &image, nullptr, &whole, 3, 3, graph, 0), 0);
  EXPECT_EQ(GraphPixel(graph, 3, 3), Rgb565(0, 0, 0x40));
  // x = 4 equals the graphic's width, so nothing of the destination lies inside it.
  EXPECT_EQ(TransferGraphImageRectToGraph(nullptr, &image, nullptr, &whole, 4, 0, graph, 0), -1);
  RECT empty{2, 2, 2, 3};
  // A zero-width rectangle still succeeds, and the record keeps its left edge as source_x.
  EXPECT_EQ(TransferGraphImageRectToGraph(nullptr, &image, nullptr, &empty, 0, 0, graph, 0), 0);
  EXPECT_EQ(LookupGraphRecord(graph)->source_x, 2);
  FreeGraphImage(&image);
}

TEST_F(GraphTransferTest, SolidPaintClampsItsChannels) {
  int graph = CreateBlankGraph(3, 2, 0);
  // 300 clamps to 255 and -5 clamps to 0, and every pixel of the 3 x 2 graphic gets the same
  // value.
  ASSERT_EQ(PaintGraphSolid(graph, 300, -5, 128, 255), 0);
  EXPECT_EQ(GraphPixel(graph, 0, 0), PackScreenColor(255, 0, 128));
  EXPECT_EQ(GraphPixel(graph, 2, 1), PackScreenColor(255, 0, 128));
  // A handle one past the only graphic made here is refused.
  EXPECT_EQ(PaintGraphSolid(graph + 1, 0, 0, 0, 0), -1);
}

TEST_F(GraphTransferTest, LockedDrawTargetReadsTheScreen) {
  // The fill covers rows 6 and 7 only, because the bottom edge 8 is exclusive. The read-back below
  // relies on this.
  ASSERT_EQ(DrawFilledRect(5, 6, 7, 8, PackScreenColor(0, 0, 255)), 0);
  GraphImage view{};
  RECT outside{60, 0, 65, 4};
  // The right edge 65 runs past the 64-wide screen, so the lock is refused.
  EXPECT_EQ(LockDrawTarget(&outside, &view), -1);
  RECT rect{5, 6, 9, 9};
  ASSERT_EQ(LockDrawTarget(&rect, &view), 0);
  // The width and height come from the rectangle, as 9 - 5 and 9 - 6.
  EXPECT_EQ(view.width, 4);
  EXPECT_EQ(view.height, 3);
  EXPECT_EQ(view.layout.bits_per_pixel, 16);
  uint16_t first;
  std::memcpy(&first, view.pixels, 2);
  EXPECT_EQ(first, 0x001F);
  // The third locked row is screen row 8, just below the fill.
  std::memcpy(&first, view.pixels + 2 * view.pitch, 2);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(UnlockDrawTarget(), 0);
}

TEST_F(GraphTransferTest, ScreenModeChangeWhileRunningRestartsGraphics) {
  int graph = CreateBlankGraph(4, 4, 0);
  // Changing the mode while running restarts graphics at 80 x 60.
  ASSERT_EQ(RequestScreenMode(80, 60, 16, 60), 0);
  EXPECT_EQ(IsGraphHandleValid(graph), 0) << "a restart releases every graphic";
  EXPECT_EQ(g_GraphicsState.software_screen->width, 80);
  EXPECT_EQ(SwitchScreenMode(-1, -1, -1, 0, -1), 0);
  // A fill of the full new size succeeds, so draws use the restarted 80 x 60 screen.
  EXPECT_EQ(DrawFilledRect(0, 0, 80, 60, 0xFFFF), 0);
  ASSERT_EQ(SelectDrawTarget(DRAW_TARGET_BACK), 0);
  RECT area;
  GetDrawClipRect(&area);
  // The back target's clip follows the new width.
  EXPECT_EQ(area.right, 80);
}

}  // namespace
}  // namespace tervalo::testing
