// window_proc_test.cpp -- the main window procedure: close and destroy, sizing, refusals, drops, display changes.
#include <string>

#include "engine/core/main_window.h"
#include "engine/core/tracked_memory.h"
#include "engine_fixture.h"
#include "platform/window/drop_files.h"
#include "platform/window/window.h"

using namespace tervalo;
namespace pf = tervalo::platform;

namespace {

// Every test begins with the engine started, and Send delivers a message synchronously through the
// main window procedure, returning that procedure's result.
class WindowProcTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_EQ(StartUpEngine(), 0);
    window_ = GetMainHwnd();
  }
  pf::LRESULT Send(pf::UINT message, pf::WPARAM wParam = 0, pf::LPARAM lParam = 0) {
    return pf::SendMessageA(window_, message, wParam, lParam);
  }
  pf::HWND window_ = nullptr;
};

TEST_F(WindowProcTest, CloseDestroysTheWindowAndDestroySetsQuitAndPostsQuit) {
  // WM_CLOSE destroys the window. The resulting destroy sets both destroyed and quit, and it posts
  // WM_QUIT, which a peek over all windows then removes.
  EXPECT_EQ(Send(pf::WM_CLOSE), 0);
  EXPECT_EQ(pf::IsWindow(window_), 0);
  EXPECT_EQ(Run().destroyed, 1);
  EXPECT_EQ(Run().quit, 1);
  pf::MSG message{};
  ASSERT_EQ(pf::PeekMessageA(&message, nullptr, pf::PM_REMOVE), 1);
  EXPECT_EQ(message.message, pf::WM_QUIT);
  EXPECT_TRUE(LogHas("ウインドウが破棄されようとしています\r\n"));
}

// Holds the edge being dragged, the proposed client size, the size the window procedure must
// adjust it to, and the scale rate it must store for both axes.
struct SizingCase {
  pf::WPARAM edge;
  int client_width, client_height;
  int expected_width, expected_height;
  double expected_rate;
};

// The left and top edges stay fixed while the size is fitted to 4:3. A side edge scales from its
// own axis: 1024 / 512 = 2 gives a height of 768, and 192 / 384 = 0.5 gives a width of 256. At a
// corner the larger rate wins: 600 x 400 gives 1.17 against 1.04, hence 600 x 450. In the same
// way, 520 x 480 gives a height rate of 1.25, hence 640 x 480.
TEST_F(WindowProcTest, SizingKeepsTheScreenAspectRatio) {
  // 512 x 384 screen; the proposed rectangles are client sizes (frames belong to the window system).
  const SizingCase cases[] = {
      {pf::WMSZ_RIGHT, 1024, 500, 1024, 768, 2.0},
      {pf::WMSZ_BOTTOMRIGHT, 600, 400, 600, 450, 600.0 / 512},
      {pf::WMSZ_BOTTOMRIGHT, 520, 480, 640, 480, 1.25},
      {pf::WMSZ_BOTTOM, 700, 192, 256, 192, 0.5},
  };
  for (const SizingCase& c : cases) {
    pf::RECT proposed{100, 50, 100 + c.client_width, 50 + c.client_height};
    Send(pf::WM_SIZING, c.edge, reinterpret_cast<pf::LPARAM>(&proposed));
    EXPECT_EQ(proposed.left, 100);
    EXPECT_EQ(proposed.top, 50);
    EXPECT_EQ(proposed.right - proposed.left, c.expected_width) << c.client_width << "x" << c.client_height;
    EXPECT_EQ(proposed.bottom - proposed.top, c.expected_height) << c.client_width << "x" << c.client_height;
    EXPECT_DOUBLE_EQ(g_SystemState.scale_x, c.expected_rate);
    EXPECT_DOUBLE_EQ(g_SystemState.scale_y, c.expected_rate);
  }
}

TEST_F(WindowProcTest, ScreenSaverAndMonitorPowerAreRefusedAltEnterIgnored) {
  // A result of 1 refuses the screen saver and monitor power-off. WM_SYSCHAR with 13 (Alt+Enter)
  // is returned as 0 without requesting a mode toggle, and a maximise does not request one either.
  EXPECT_EQ(Send(pf::WM_SYSCOMMAND, pf::SC_SCREENSAVE), 1);
  EXPECT_EQ(Send(pf::WM_SYSCOMMAND, pf::SC_MONITORPOWER), 1);
  EXPECT_EQ(Send(pf::WM_SYSCHAR, 13), 0);
  EXPECT_EQ(Run().toggle_request, 0);
  Send(pf::WM_SIZE, pf::SIZE_MAXIMIZED);
  EXPECT_EQ(Run().toggle_request, 0);
}

TEST_F(WindowProcTest, ActivateAppWithOneChangesNothingAndWithZeroDeactivates) {
  // After start-up the window is already active, so a WM_ACTIVATEAPP of 1 leaves it active. Only 0
  // deactivates it, and WM_ACTIVATE with WA_ACTIVE restores it.
  Send(pf::WM_ACTIVATEAPP, 1);
  EXPECT_EQ(IsWindowActive(), 1);
  Send(pf::WM_ACTIVATEAPP, 0);
  EXPECT_EQ(IsWindowActive(), 0);
  Send(pf::WM_ACTIVATE, pf::WA_ACTIVE);
  EXPECT_EQ(IsWindowActive(), 1);
}

TEST_F(WindowProcTest, DroppedFilesAreKeptUpToOneThousandAndFreedAtTheEnd) {
  // Each kept name is one tracked memory block. Of 1001 dropped names only the first 1000 are
  // stored, and the later drop adds no block.
  int blocks = GetTrackedMemoryBlockCount();
  std::string names[1001];
  const char* pointers[1001];
  for (int i = 0; i < 1001; ++i) {
    // The names contain non-ASCII bytes and are compared byte for byte against what the engine
    // stored.
    names[i] = "/データ/file" + std::to_string(i) + ".png";
    pointers[i] = names[i].c_str();
  }
  Send(pf::WM_DROPFILES, reinterpret_cast<pf::WPARAM>(pf::MakeDropList(pointers, 1001)));
  ASSERT_EQ(Run().dropped_file_count, 1000);
  EXPECT_STREQ(Run().dropped_files[0], names[0].c_str());
  EXPECT_STREQ(Run().dropped_files[999], names[999].c_str());
  // A later drop adds nothing to a full list; the earlier names stay.
  const char* more[] = {"/late.png"};
  Send(pf::WM_DROPFILES, reinterpret_cast<pf::WPARAM>(pf::MakeDropList(more, 1)));
  EXPECT_EQ(Run().dropped_file_count, 1000);
  EXPECT_EQ(GetTrackedMemoryBlockCount(), blocks + 1000);
  ShutDownEngine();
  // The end frees the names and whatever else the running engine held (the graphics screens).
  EXPECT_LE(GetTrackedMemoryBlockCount(), blocks);
}

TEST_F(WindowProcTest, DisplayChangeToALargerDesktopIsNotedTo24BitsClosesTheEngine) {
  // The display_changed flag is set only when the new mode differs. A larger desktop at the same
  // depth is only noted. The flag is cleared before the 24-bit message so that the test can show
  // that message does not set it and instead starts closing by posting WM_CLOSE.
  Send(pf::WM_DISPLAYCHANGE, 16, pf::MakeLParam(512, 384));  // the same mode: nothing
  EXPECT_EQ(Run().display_changed, 0);
  Send(pf::WM_DISPLAYCHANGE, 16, pf::MakeLParam(1024, 768));
  EXPECT_EQ(Run().display_changed, 1);
  EXPECT_EQ(Run().closing, 0);
  Run().display_changed = 0;
  Send(pf::WM_DISPLAYCHANGE, 24, pf::MakeLParam(1024, 768));
  EXPECT_EQ(Run().display_changed, 0);
  EXPECT_EQ(Run().closing, 1);
  EXPECT_TRUE(LogHas("またはスクリーンが小さすぎるためか色ビット数の違いが大きいためか終了します\r\n"));
  EXPECT_EQ(ProcessFrameEvents(), -1);  // the posted WM_CLOSE ends it
}

TEST_F(WindowProcTest, WheelAndClicksAreCounted) {
  // Wheel deltas are summed in notches of 120: +1 +1 -1 gives 1.
  Send(pf::WM_MOUSEWHEEL, static_cast<pf::WPARAM>(120) << 16);
  Send(pf::WM_MOUSEWHEEL, static_cast<pf::WPARAM>(120) << 16);
  Send(pf::WM_MOUSEWHEEL, static_cast<pf::WPARAM>(static_cast<uint16_t>(-120)) << 16);
  EXPECT_EQ(Run().wheel_count, 1);
  // Thirty-three presses keep only 32 clicks, and a right button is recorded as button 2.
  for (int i = 0; i < 33; ++i) Send(pf::WM_RBUTTONDOWN);
  EXPECT_EQ(Run().click_count, 32);
  EXPECT_EQ(Run().clicks[0].button, 2);
}

TEST_F(WindowProcTest, MovingInFullScreenKeepsTheWindowInPlace) {
  // In full screen a WM_MOVING proposal is rewritten to the window's current rectangle, so the
  // window cannot be dragged. Windowed mode is set back before the test ends.
  g_SystemState.window_mode = 0;
  pf::RECT proposed{5, 5, 10, 10};
  Send(pf::WM_MOVING, 0, reinterpret_cast<pf::LPARAM>(&proposed));
  pf::RECT now{};
  pf::GetWindowRect(window_, &now);
  EXPECT_EQ(proposed.left, now.left);
  EXPECT_EQ(proposed.bottom, now.bottom);
  g_SystemState.window_mode = 1;
}

}  // namespace
