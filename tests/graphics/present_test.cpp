// present_test.cpp -- presents at a window scale, partial presents, 320 x 240 emulation, 32-bit screens and
// the front-target timer.
#include "engine/core/system_state.h"
#include "engine/graphics/draw_target.h"
#include "engine/graphics/graph_make.h"
#include "engine/graphics/graph_record.h"
#include "engine/graphics/graphics_system.h"
#include "engine/graphics/present.h"
#include "engine/graphics/screen_info.h"
#include "platform/kernel/clock.h"
#include "platform/window/window.h"
#include "tests/graphics/graphics_fixture.h"

namespace tervalo::testing {
namespace {

using PresentTest = GraphicsTest;

// Reads the pixel at column x, row y of the picture last presented, using the picture's width as
// the row stride, so every call shows the most recent present.
uint32_t Shown(int x, int y) {
  platform::WindowPicture p = platform::GetLastPresentedPicture();
  return p.pixels[y * p.width + x];
}

// At scale 2 the 64 x 48 screen is shown as 128 x 96, so each screen pixel covers a 2 x 2 block of
// the window.
TEST_F(PresentTest, DoubledWindowShowsEachPixelTwiceAndMapsPaintRectangles) {
  g_SystemState.scale_x = 2.0;
  g_SystemState.scale_y = 2.0;
  ASSERT_EQ(DrawFilledRect(0, 0, 64, 48, PackScreenColor(255, 0, 0)), 0);
  ASSERT_EQ(DrawFilledRect(10, 20, 11, 21, PackScreenColor(0, 0, 255)), 0);
  ASSERT_EQ(PresentScreen(), 0);
  platform::WindowPicture p = platform::GetLastPresentedPicture();
  ASSERT_EQ(p.width, 128);
  ASSERT_EQ(p.height, 96);
  // The blue pixel at screen (10, 20) covers window pixels 20..21 across and 40..41 down; 19 and
  // 22 are its red neighbours.
  EXPECT_EQ(Shown(20, 40), 0x0000FFu);
  EXPECT_EQ(Shown(21, 41), 0x0000FFu);
  EXPECT_EQ(Shown(22, 40), 0xFF0000u);
  EXPECT_EQ(Shown(19, 40), 0xFF0000u);

  // A paint of the window's bottom-right quarter shows the screen's bottom-right quarter there, and
  // leaves the rest of the window as it was.
  ASSERT_EQ(DrawFilledRect(0, 0, 64, 48, PackScreenColor(0, 255, 0)), 0);
  // Window rectangle 64..128 x 48..96 halves to screen rectangle 32..64 x 24..48. Only that part
  // of the new green fill is shown, so window (63, 47) stays red and (20, 40) stays blue.
  RECT paint{64, 48, 128, 96};
  ASSERT_EQ(PresentScreenRegion(&paint), 0);
  EXPECT_EQ(Shown(64, 48), 0x00FF00u);
  EXPECT_EQ(Shown(127, 95), 0x00FF00u);
  EXPECT_EQ(Shown(63, 47), 0xFF0000u);
  EXPECT_EQ(Shown(20, 40), 0x0000FFu);
  RECT thin{64, 48, 65, 96};
  // One window pixel is half a screen pixel, which rounds to an empty rectangle, so nothing is
  // presented.
  EXPECT_EQ(PresentScreenRegion(&thin), -1) << "half a screen pixel wide maps to nothing";
}

// With emulation on, the 640 x 480 screen reports itself as 320 x 240, and every reported pixel is
// shown as a 2 x 2 block.
TEST_F(PresentTest, EmulatedQuarterScreenIsShownDoubled) {
  ASSERT_NO_FATAL_FAILURE(Start(640, 480, 16));
  ASSERT_EQ(SetEmulate320x240Flag(1), 0);
  int w = 0;
  int h = 0;
  GetScreenModeInfo(&w, &h, nullptr);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 240);
  ASSERT_EQ(DrawFilledRect(0, 0, 640, 480, PackScreenColor(255, 255, 255)), 0);
  ASSERT_EQ(DrawFilledRect(319, 239, 320, 240, PackScreenColor(255, 0, 0)), 0);
  ASSERT_EQ(PresentScreen(), 0);
  platform::WindowPicture p = platform::GetLastPresentedPicture();
  ASSERT_EQ(p.width, 640);
  ASSERT_EQ(p.height, 480);
  // Pixel (319, 239) doubles to window pixels 638..639 and 478..479; 637 lies outside its block
  // and shows the white fill.
  EXPECT_EQ(Shown(638, 478), 0xFF0000u);
  EXPECT_EQ(Shown(639, 479), 0xFF0000u);
  EXPECT_EQ(Shown(637, 478), 0xFFFFFFu);
  SetEmulate320x240Flag(0);
}

// A full screen request for 320 x 240 starts a real 640 x 480 screen with emulation switched on.
TEST_F(PresentTest, FullScreen320x240RunsAs640x480WithEmulation) {
  ShutDownEngine();
  ASSERT_EQ(RequestScreenMode(320, 240, 16, 60), 0);
  ChangeWindowMode(0);
  ASSERT_EQ(StartUpEngine(), 0);
  EXPECT_EQ(IsFullScreen(), 1);
  EXPECT_EQ(g_GraphicsState.screen_width, 640);
  EXPECT_EQ(g_GraphicsState.emulate_320x240, 1);
  int w = 0;
  int h = 0;
  GetScreenModeInfo(&w, &h, nullptr);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 240);
  ASSERT_EQ(SelectDrawTarget(DRAW_TARGET_BACK), 0);
  ASSERT_EQ(DrawFilledRect(0, 0, 1, 1, PackScreenColor(0, 255, 0)), 0);
  ASSERT_EQ(PresentScreen(), 0);
  // Drawn pixel (0, 0) covers presented pixels 0..1, so (1, 1) is green and (2, 2) keeps the
  // cleared value 0.
  EXPECT_EQ(Shown(1, 1), 0x00FF00u);
  EXPECT_EQ(Shown(2, 2), 0u);
  // Emulation and window mode are reset by hand so the tests after this one start with a plain
  // window.
  ShutDownEngine();
  g_GraphicsState.emulate_320x240 = 0;
  ChangeWindowMode(1);
}

// Changing the window mode while running restarts graphics: graphs made before the change stop
// being valid, yet graphics still count as started and drawing still works.
TEST_F(PresentTest, WindowModeChangeWhileRunningRestartsGraphics) {
  int graph = CreateBlankGraph(4, 4, 0);
  ASSERT_EQ(ChangeWindowMode(0), 0);
  EXPECT_EQ(IsFullScreen(), 1);
  EXPECT_EQ(IsGraphHandleValid(graph), 0);
  EXPECT_EQ(g_GraphicsState.started, 1);
  ASSERT_EQ(ChangeWindowMode(1), 0);
  EXPECT_EQ(IsFullScreen(), 0);
  EXPECT_EQ(DrawFilledRect(0, 0, 4, 4, 0xFFFF), 0);
}

// On a 32-bit screen, colours and blitted pixels keep all 8 bits of each channel.
TEST_F(PresentTest, ThirtyTwoBitScreen) {
  ASSERT_NO_FATAL_FAILURE(Start(64, 48, 32));
  EXPECT_EQ(PackScreenColor(255, 128, 0), 0xFFFF8000u);
  int r = 0;
  int g = 0;
  int b = 0;
  UnpackScreenColor(0xFFFF8000u, &r, &g, &b);
  EXPECT_EQ(g, 128);
  GraphImage image = MakeImage(2, 1, [](int x, int) { return x == 0 ? 0x123456u : 0xABCDEFu; });
  int graph = MakeGraphFromGraphImage(&image, nullptr, 1, 0, 0);
  FreeGraphImage(&image);
  ASSERT_GE(graph, 0);
  ASSERT_EQ(BlitGraph(5, 6, graph, 0), 0);
  const MEMIMG* screen = g_GraphicsState.software_screen;
  uint32_t pixel;
  // The byte offset is row 6 times the pitch plus column 6 times 4 bytes. Only the low 24 bits are
  // compared, because the top byte is set by packing.
  std::memcpy(&pixel, screen->pixels + 6 * screen->body->pitch + 6 * 4, 4);
  EXPECT_EQ(pixel & 0xFFFFFF, 0xABCDEFu);
  ASSERT_EQ(PresentScreen(), 0);
  platform::WindowPicture p = platform::GetLastPresentedPicture();
  ASSERT_EQ(p.width, 64);
  EXPECT_EQ(platform::GetPresentCount(), 1);
  EXPECT_EQ(Shown(5, 6), 0x123456u);
  EXPECT_EQ(Shown(6, 6), 0xABCDEFu);
}

// The first pass takes the window's first paint, so it is left out of the count. While the front
// target is selected, each pass after a 40 ms wait presents once. After the back target is
// selected, passes present nothing.
TEST_F(PresentTest, FrontTargetPresentsOnItsOwnUntilAnotherTargetIsSelected) {
  ProcessFrameEvents();  // the first paint of the new window
  ASSERT_EQ(SelectDrawTarget(DRAW_TARGET_FRONT), 0);
  int before = platform::GetPresentCount();
  platform::Sleep(40);
  ProcessFrameEvents();
  EXPECT_EQ(platform::GetPresentCount(), before + 1);
  platform::Sleep(40);
  ProcessFrameEvents();
  EXPECT_EQ(platform::GetPresentCount(), before + 2);
  ASSERT_EQ(SelectDrawTarget(DRAW_TARGET_BACK), 0);
  int stopped = platform::GetPresentCount();
  for (int i = 0; i < 3; ++i) {
    platform::Sleep(40);
    ProcessFrameEvents();
  }
  EXPECT_EQ(platform::GetPresentCount(), stopped);
}

// A paint presents the back screen once without moving the virtual clock, even though vsync stays
// on.
TEST_F(PresentTest, WindowPaintShowsTheBackScreenUnpaced) {
  ProcessFrameEvents();
  ASSERT_EQ(DrawFilledRect(0, 0, 64, 48, PackScreenColor(255, 255, 0)), 0);
  int before = platform::GetPresentCount();
  int64_t clock = platform::VirtualClockNanoseconds();
  platform::PostMessageA(GetMainHwnd(), platform::WM_PAINT, 0, 0);
  ProcessFrameEvents();
  EXPECT_EQ(platform::GetPresentCount(), before + 1);
  EXPECT_EQ(platform::VirtualClockNanoseconds(), clock) << "a paint does not wait for the display";
  EXPECT_EQ(Shown(63, 47), 0xFFFF00u);
  EXPECT_EQ(GetPresentVSyncFlag(), 1);
  // With the front screen selected a paint leaves the showing to the timer.
  ASSERT_EQ(SelectDrawTarget(DRAW_TARGET_FRONT), 0);
  // With the front target selected the paint shows nothing, and the present count stays at before
  // + 1.
  platform::PostMessageA(GetMainHwnd(), platform::WM_PAINT, 0, 0);
  ProcessFrameEvents();
  EXPECT_EQ(platform::GetPresentCount(), before + 1);
}

// Back-to-back presents are paced: the second one waits one display blank, which the test expects
// to take 16 to 18 ms of virtual time. With vsync off the clock does not move at all. The flag is
// then set back for the tests that follow.
TEST_F(PresentTest, PresentsArePacedToTheVirtualDisplay) {
  ASSERT_EQ(PresentScreen(), 0);
  int64_t first = platform::VirtualClockNanoseconds();
  ASSERT_EQ(PresentScreen(), 0);
  int64_t second = platform::VirtualClockNanoseconds();
  EXPECT_GE(second - first, 16000000) << "the second present waits for the next blank";
  EXPECT_LE(second - first, 18000000);
  SetPresentVSyncFlag(0);
  ASSERT_EQ(PresentScreen(), 0);
  EXPECT_EQ(platform::VirtualClockNanoseconds(), second) << "unpaced";
  SetPresentVSyncFlag(1);
}

}  // namespace
}  // namespace tervalo::testing
