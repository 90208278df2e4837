// full_screen_test.cpp -- a full-screen start on either path takes the display mode for as long as graphics run,
// a mode asked for while running is answered by what the screen became, and the mouse comes back in screen
// pixels.
#include <gtest/gtest.h>

#include "engine/core/window_helpers.h"
#include "engine/graphics/draw_target.h"
#include "engine/graphics/screen_info.h"
#include "platform/window/display.h"
#include "platform/window/headless_control.h"
#include "platform/window/window.h"
#include "tests/graphics/both_paths.h"

namespace tervalo::testing {
namespace {

class FullScreenTest : public BothPathsTest {
 protected:
  void SetUp() override {
    BothPathsTest::SetUp();
    window_mode_ = 0;
  }
};

struct ModeCase {
  int width, height, bits;
};
const ModeCase kModes[] = {{512, 384, 16}, {800, 600, 32}};

TEST_F(FullScreenTest, EitherPathReportsTheModeWhileRunningAndGivesTheDesktopBack) {
  for (bool hardware : {false, true}) {
    for (const ModeCase& m : kModes) {
      SCOPED_TRACE(std::string(hardware ? "device " : "software ") + std::to_string(m.width));
      ASSERT_NO_FATAL_FAILURE(Start(hardware, m.width, m.height, m.bits, 32));
      EXPECT_TRUE(platform::CurrentVirtualMode().active);
      EXPECT_EQ(platform::GetSystemMetrics(platform::SM_CXSCREEN), m.width);
      EXPECT_EQ(platform::GetSystemMetrics(platform::SM_CYSCREEN), m.height);
      EXPECT_EQ(platform::GetDesktopColorBits(), m.bits);
      ShutDownEngine();
      EXPECT_FALSE(platform::CurrentVirtualMode().active);
      EXPECT_EQ(platform::GetSystemMetrics(platform::SM_CXSCREEN), 1920);
      EXPECT_EQ(platform::GetDesktopColorBits(), 32);
    }
  }
}

// The window a window manager grew to the 1280 x 1024 desktop shows the 512 x 384 screen x2 from (128, 128);
// the cursor is read back through that placement, and over the bars or off the window it stays on the screen.
TEST_F(FullScreenTest, MouseComesBackInScreenPixelsAndStaysOnTheScreen) {
  struct Point {
    int desktop_x, desktop_y, x, y;
  };
  const Point points[] = {{128 + 40, 128 + 80, 20, 40}, {128 + 41, 128 + 81, 20, 40}, {128, 128, 0, 0},
                          {5, 5, 0, 0},                 {1279, 1023, 511, 383},        {1200, 300, 511, 86},
                          {-50, 2000, 0, 383}};
  for (bool hardware : {false, true}) {
    SCOPED_TRACE(hardware ? "device" : "software");
    ASSERT_NO_FATAL_FAILURE(Start(hardware, 512, 384, 16, 32));
    int x = -1, y = -1;
    platform::SetHeadlessCursorPos(168, 208);
    ReadMousePosition(&x, &y);
    EXPECT_EQ(x, 168) << "a window of the screen's own size maps one to one";
    EXPECT_EQ(y, 208);
    platform::SetHeadlessCursorPos(600, 500);
    ReadMousePosition(&x, &y);
    EXPECT_EQ(x, 511) << "and past it clamps";
    EXPECT_EQ(y, 383);
    platform::SetWindowPos(GetMainHwnd(), platform::HWND_TOP, 0, 0, 1280, 1024, 0);
    for (const Point& p : points) {
      platform::SetHeadlessCursorPos(p.desktop_x, p.desktop_y);
      ASSERT_EQ(ReadMousePosition(&x, &y), 0);
      EXPECT_EQ(x, p.x) << "at " << p.desktop_x << "," << p.desktop_y;
      EXPECT_EQ(y, p.y) << "at " << p.desktop_x << "," << p.desktop_y;
    }
    ShutDownEngine();
  }
}

// A screen of 16 x 16 cells, each its own colour: the colour drawn, and as a 16-bit screen shows it.
int CellRed(int x) { return (x / 16) * 8; }
int CellGreen(int y) { return (y / 16) * 8; }
uint32_t Widen(int value, int bits) {
  int v = value >> (8 - bits);
  return static_cast<uint32_t>(v << (8 - bits) | v >> (2 * bits - 8));
}
uint32_t CellColor(int x, int y) { return Widen(CellRed(x), 5) << 16 | Widen(CellGreen(y), 6) << 8 | 0x84; }

void DrawCells(int width, int height) {
  for (int y = 0; y < height; y += 16) {
    for (int x = 0; x < width; x += 16) {
      ASSERT_EQ(DrawColorRect(x, y, x + 16, y + 16, PackScreenColor(CellRed(x), CellGreen(y), 0x80), 1), 0);
    }
  }
}

// What the window shows headless: the device's capture is the window; the software path's is the display, which
// the window shows through the placement the presents and the mouse use.
struct WindowView {
  Frame frame;
  bool frame_is_window;
  platform::ScreenPlacement place;  // of the display in the window

  uint32_t At(int x, int y) const {
    if (frame_is_window) return frame.At(x, y);
    platform::POINT p = platform::MapToScreen(place, x, y);
    return p.x >= 0 && p.y >= 0 && p.x < frame.width && p.y < frame.height ? frame.At(p.x, p.y) : 0u;
  }
};

// Every pixel of a `width` x `height` window: the cells of a `screen_width` x `screen_height` screen, `scale`
// window pixels to a screen pixel from the placement's corner, and black around them.
void ExpectCellsInWindow(const WindowView& view, int width, int height, int screen_width, int screen_height,
                         int scale) {
  int wrong = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      int dx = x - view.place.x, dy = y - view.place.y;
      bool inside = dx >= 0 && dy >= 0 && dx < screen_width * scale && dy < screen_height * scale;
      uint32_t want = inside ? CellColor(dx / scale, dy / scale) : 0u;
      if (view.At(x, y) != want && ++wrong <= 3) {
        ADD_FAILURE() << "window pixel " << x << "," << y << " shows " << std::hex << view.At(x, y) << ", not " << want;
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

// 320 x 240 runs as a 640 x 480 display showing the quarter doubled. In a window grown to the 1920 x 1080
// desktop that display lies x2 from (320, 60): both paths show it there, and the mouse reads the pixel shown
// under it (in the display's 640 x 480 units).
TEST_F(FullScreenTest, Emulated320x240ShowsWhereTheMouseReadsIt) {
  const platform::ScreenPlacement place{320, 60, 2};
  for (bool hardware : {false, true}) {
    SCOPED_TRACE(hardware ? "device" : "software");
    ASSERT_NO_FATAL_FAILURE(Start(hardware, 320, 240, 16, 32));
    int w = 0, h = 0;
    GetScreenModeInfo(&w, &h, nullptr);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    platform::SetWindowPos(GetMainHwnd(), platform::HWND_TOP, 0, 0, 1920, 1080, 0);
    ASSERT_NO_FATAL_FAILURE(DrawCells(320, 240));
    ASSERT_EQ(PresentScreen(), 0);
    const WindowView shown{LastFrame(), hardware, place};
    ASSERT_EQ(shown.frame.width, hardware ? 1920 : 640);
    ASSERT_EQ(shown.frame.height, hardware ? 1080 : 480);
    ASSERT_NO_FATAL_FAILURE(ExpectCellsInWindow(shown, 1920, 1080, 320, 240, 4));
    const platform::POINT points[] = {{600, 400}, {320, 60}, {1599, 1019}, {1000, 700}, {330, 70}};
    for (const platform::POINT& p : points) {
      platform::SetHeadlessCursorPos(p.x, p.y);
      int x = -1, y = -1;
      ASSERT_EQ(ReadMousePosition(&x, &y), 0);
      EXPECT_EQ(shown.At(p.x, p.y), CellColor(x / 2, y / 2)) << "under the mouse at " << p.x << "," << p.y;
    }
    platform::SetHeadlessCursorPos(600, 400);
    int x = -1, y = -1;
    ReadMousePosition(&x, &y);
    EXPECT_EQ(x, 140);
    EXPECT_EQ(y, 170);
    ShutDownEngine();
  }
}

// A mode asked for while a 512 x 384 x 16 full screen runs: a mode the display offers is taken, 320 x 240 is
// taken as a 640 x 480 display showing it doubled, and one the display does not offer is refused, the screen
// and the display staying as they were. The answer and the screen are the same on both paths.
TEST_F(FullScreenTest, AModeAskedForWhileRunningIsAnsweredByWhatTheScreenBecame) {
  struct Case {
    int width, height, bits;
    int result;
    int shown_width, shown_height, shown_bits;
    int display_width, display_height;
  };
  const Case cases[] = {
      {800, 600, 32, 0, 800, 600, 32, 800, 600},
      {320, 240, 16, 0, 320, 240, 16, 640, 480},
      {700, 500, 16, -1, 512, 384, 16, 512, 384},
  };
  for (bool hardware : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(hardware ? "device " : "software ") + std::to_string(c.width));
      ASSERT_NO_FATAL_FAILURE(Start(hardware, 512, 384, 16, 32));
      EXPECT_EQ(RequestScreenMode(c.width, c.height, c.bits, 60), c.result);
      EXPECT_EQ(g_GraphicsState.hardware_mode, hardware ? 1 : 0);
      int w = 0, h = 0, bits = 0;
      GetScreenModeInfo(&w, &h, &bits);
      EXPECT_EQ(w, c.shown_width);
      EXPECT_EQ(h, c.shown_height);
      EXPECT_EQ(bits, c.shown_bits);
      platform::VirtualMode display = platform::CurrentVirtualMode();
      EXPECT_TRUE(display.active);
      EXPECT_EQ(display.mode.width, c.display_width);
      EXPECT_EQ(display.mode.height, c.display_height);
      EXPECT_EQ(display.mode.bits, c.shown_bits);
      ShutDownEngine();
    }
  }
}

// A refused mode leaves the picture and the mouse as they were: in the window grown to the 1280 x 1024 desktop
// the 512 x 384 screen still shows x2 from (128, 128), and the pointer on (290, 262), where a 700 x 500 screen's
// corner would lie, reads the screen pixel shown under it.
TEST_F(FullScreenTest, ARefusedModeLeavesThePictureAndTheMouseAsTheyWere) {
  const platform::ScreenPlacement place{128, 128, 2};
  for (bool hardware : {false, true}) {
    SCOPED_TRACE(hardware ? "device" : "software");
    ASSERT_NO_FATAL_FAILURE(Start(hardware, 512, 384, 16, 32));
    platform::SetWindowPos(GetMainHwnd(), platform::HWND_TOP, 0, 0, 1280, 1024, 0);
    ASSERT_EQ(RequestScreenMode(700, 500, 16, 60), -1);
    ASSERT_EQ(SelectDrawTarget(DRAW_TARGET_BACK), 0);
    ASSERT_NO_FATAL_FAILURE(DrawCells(512, 384));
    ASSERT_EQ(PresentScreen(), 0);
    const WindowView shown{LastFrame(), hardware, place};
    ASSERT_EQ(shown.frame.width, hardware ? 1280 : 512);
    ASSERT_NO_FATAL_FAILURE(ExpectCellsInWindow(shown, 1280, 1024, 512, 384, 2));
    platform::SetHeadlessCursorPos(290, 262);
    int x = -1, y = -1;
    ASSERT_EQ(ReadMousePosition(&x, &y), 0);
    EXPECT_EQ(x, 81);
    EXPECT_EQ(y, 67);
    EXPECT_EQ(shown.At(290, 262), CellColor(x, y));
    ShutDownEngine();
  }
}

}  // namespace
}  // namespace tervalo::testing
