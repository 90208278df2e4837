// full_screen_test.cpp -- a full-screen start on either path takes the display mode for as long as graphics run,
// and the mouse comes back in screen pixels.
#include <gtest/gtest.h>

#include "engine/core/window_helpers.h"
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

}  // namespace
}  // namespace tervalo::testing
