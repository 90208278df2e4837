// window_mode_test.cpp -- switching window mode, placing the window on the desktop, following window moves.
#include "engine/core/window_mode.h"
#include "engine_fixture.h"
#include "platform/kernel/clock.h"
#include "platform/window/window.h"

using namespace tervalo;
namespace pf = tervalo::platform;

namespace {

TEST_F(EngineTest, ChangeWindowModeBeforeStartUpOnlySetsTheFlag) {
  EXPECT_EQ(ChangeWindowMode(1), 0);  // already the mode
  EXPECT_EQ(ChangeWindowMode(0), 0);
  EXPECT_EQ(IsWindowMode(), 0);
  EXPECT_EQ(ChangeWindowMode(1), 0);
  EXPECT_EQ(IsWindowMode(), 1);
  EXPECT_EQ(GetMainHwnd(), nullptr);
}

// Switching to full screen makes the window topmost and hides the cursor, and the window rectangle
// becomes the 512 x 384 screen at the desktop origin. Switching back undoes the topmost state and
// the hidden cursor. The windowed rectangle is centred again by the rule in the centring test
// below, so its expected corner depends on the fixture's default desktop size.
TEST_F(EngineTest, SwitchingToFullScreenAndBackPlacesTheWindowAndTheWaitEnds) {
  ASSERT_EQ(StartUpEngine(), 0);
  pf::HWND window = GetMainHwnd();
  uint32_t before = pf::timeGetTime();
  EXPECT_EQ(ChangeWindowMode(0), 0);
  // The full-screen start sets the (virtual) display mode, whose WM_DISPLAYCHANGE ends the wait early.
  EXPECT_LT(pf::timeGetTime() - before, static_cast<uint32_t>(DISPLAY_CHANGE_WAIT_LIMIT));
  // The display change sets display_changed, and mode_change_in_progress must be cleared again
  // once the switch returns.
  EXPECT_EQ(Run().display_changed, 1);
  EXPECT_EQ(Run().mode_change_in_progress, 0);
  EXPECT_EQ(pf::IsWindowTopmost(window), 1);
  EXPECT_EQ(pf::GetWindowLongA(window, pf::GWL_STYLE), 0x80000000u);
  EXPECT_EQ(WindowRect(window), (std::array<int, 4>{0, 0, 512, 384}));
  EXPECT_EQ(Run().cursor_shown, 0);
  EXPECT_TRUE(LogHas("ウインドウモードフラグが倒されました\r\n"));

  EXPECT_EQ(ChangeWindowMode(1), 0);
  EXPECT_EQ(pf::IsWindowTopmost(window), 0);
  std::array<int, 4> back = WindowRect(window);
  EXPECT_EQ(back[0], 704);
  EXPECT_EQ(back[1], 348);
  EXPECT_EQ(Run().cursor_shown, 1);
  // A zero result means the round trip left nothing in the queue that ends the engine.
  EXPECT_EQ(ProcessFrameEvents(), 0);
}

TEST_F(EngineTest, ADisplayChangeEndsTheModeSwitchWait) {
  ASSERT_EQ(StartUpEngine(), 0);
  // A display change already waiting in the queue is what the switch waits for.
  pf::PostMessageA(GetMainHwnd(), pf::WM_DISPLAYCHANGE, 32, pf::MakeLParam(512, 384));
  // The timer starts after the message is posted, so only the switch's own wait is measured; the
  // queued WM_DISPLAYCHANGE must end it before DISPLAY_CHANGE_WAIT_LIMIT.
  uint32_t before = pf::timeGetTime();
  EXPECT_EQ(ChangeWindowMode(0), 0);
  EXPECT_LT(pf::timeGetTime() - before, static_cast<uint32_t>(DISPLAY_CHANGE_WAIT_LIMIT));
  EXPECT_EQ(Run().display_changed, 1);
}

// Centring puts the 512 x 384 client area at ((1024 - 512) / 2, (768 - 384) / 2) = (256, 192).
TEST_F(EngineTest, WindowIsCentredAndItsClientAreaKeptOnTheScreen) {
  pf::SetHeadlessDesktop(1024, 768, 32);
  ASSERT_EQ(StartUpEngine(), 0);
  EXPECT_EQ(Run().client_rect.left, 256);
  EXPECT_EQ(Run().client_rect.top, 192);
  ShutDownEngine();

  // A desktop smaller than the window: the client area is moved to start at 0, not left of the screen.
  pf::SetHeadlessDesktop(400, 300, 32);
  // On a 400 x 300 desktop, centring would give (400 - 512) / 2 = -56, so both coordinates are
  // clamped to 0. The window keeps its full width of 512 rather than shrinking to the desktop.
  ASSERT_EQ(StartUpEngine(), 0);
  EXPECT_EQ(Run().client_rect.left, 0);
  EXPECT_EQ(Run().client_rect.top, 0);
  std::array<int, 4> placed = WindowRect(GetMainHwnd());
  EXPECT_EQ(placed[0], 0);
  EXPECT_EQ(placed[2], 512);
}

TEST_F(EngineTest, MoveMessagesUpdateTheClientRectangleWithSignedCoordinates) {
  ASSERT_EQ(StartUpEngine(), 0);
  // The low word 0xFFF6 read as a signed 16-bit value is -10. The right and bottom edges follow
  // from the 512 x 384 size: -10 + 512 = 502 and 20 + 384 = 404.
  EXPECT_EQ(UpdateClientPlacement(pf::MakeLParam(0xFFF6, 20)), 0);
  EXPECT_EQ(Run().client_rect.left, -10);
  EXPECT_EQ(Run().client_rect.top, 20);
  EXPECT_EQ(Run().client_rect.right, 502);
  EXPECT_EQ(Run().client_rect.bottom, 404);
  // WM_MOVE sent to the window procedure goes through the same update: the bottom becomes 40 + 384
  // = 424.
  pf::SendMessageA(GetMainHwnd(), pf::WM_MOVE, 0, pf::MakeLParam(30, 40));
  EXPECT_EQ(Run().client_rect.left, 30);
  EXPECT_EQ(Run().client_rect.bottom, 424);
}

// A rate of zero or below reads as 1.0 and is written back as 1.0. GetWindowScaleRates returns the
// x rate, and either output pointer may be null. In full screen (window_mode 0) the rate reads as
// 1.0 even while scale_x holds 2.0.
TEST_F(EngineTest, ScaleRatesStoredAsZeroReadAsOne) {
  g_SystemState.scale_x = 0.0;
  g_SystemState.scale_y = -2.0;
  double x = 0, y = 0;
  EXPECT_DOUBLE_EQ(GetWindowScaleRates(&x, &y), 1.0);
  EXPECT_DOUBLE_EQ(y, 1.0);
  EXPECT_DOUBLE_EQ(g_SystemState.scale_x, 1.0);
  g_SystemState.scale_x = 2.0;
  g_SystemState.window_mode = 0;
  EXPECT_DOUBLE_EQ(GetWindowScaleRates(&x, nullptr), 1.0);
  g_SystemState.window_mode = 1;
  EXPECT_DOUBLE_EQ(GetWindowScaleRates(nullptr, nullptr), 2.0);
}

TEST_F(EngineTest, ScaledWindowHasTheScaledClientSize) {
  g_SystemState.scale_x = 2.0;
  g_SystemState.scale_y = 2.0;
  ASSERT_EQ(StartUpEngine(), 0);
  pf::RECT client{};
  pf::GetClientRect(GetMainHwnd(), &client);
  // A rate of 2 doubles the 512 x 384 screen into a 1024 x 768 client area.
  EXPECT_EQ(client.right, 1024);
  EXPECT_EQ(client.bottom, 768);
}

}  // namespace
