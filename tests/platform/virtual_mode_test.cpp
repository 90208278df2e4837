// virtual_mode_test.cpp -- full screen as a virtual mode: the modes offered, mode changes, placement, mouse.
#include <gtest/gtest.h>

#include "platform/backend.h"
#include "platform/window/headless_control.h"
#include "platform/window/virtual_mode.h"

namespace tervalo::platform {
namespace {

// From an 800 x 600 desktop, each size that fits is offered at 16 and 32 bits, largest first. Each
// mode takes the desktop's 75 Hz even though the display lists 60 Hz. 512 x 384 is offered
// although the display does not list it.
TEST(VirtualModeTest, ClassicSizesJoinTheDisplaysWhereTheyFitAtBothDepths) {
  DEVMODEA desktop{800, 600, 32, 75};
  std::vector<DEVMODEA> display = {{800, 600, 32, 60}, {640, 480, 16, 60}, {640, 480, 32, 60}};
  std::vector<DEVMODEA> modes = OfferedModes(desktop, display);
  const int expected[][3] = {{800, 600, 16},  {800, 600, 32},  {640, 480, 16},
                             {640, 480, 32},  {512, 384, 16},  {512, 384, 32}};
  ASSERT_EQ(modes.size(), std::size(expected));
  for (size_t i = 0; i < modes.size(); ++i) {
    EXPECT_EQ(modes[i].width, expected[i][0]) << i;
    EXPECT_EQ(modes[i].height, expected[i][1]) << i;
    EXPECT_EQ(modes[i].bits, expected[i][2]) << i;
    EXPECT_EQ(modes[i].refresh_rate, 75) << i;
  }
  // 1024 x 768 is offered once the desktop holds it.
  modes = OfferedModes({1280, 1024, 32, 60}, {});
  // The eight modes are the three classic sizes at both depths, then 1024 x 768 at 16 bits (index
  // 6) and at 32 bits (index 7).
  ASSERT_EQ(modes.size(), 8u);
  EXPECT_EQ(modes[6].width, 1024);
  EXPECT_EQ(modes[7].bits, 32);
}

TEST(VirtualModeTest, ScreenIsPlacedAtTheLargestWholeScaleAndTheMouseMapsBack) {
  struct Case {
    int width, height, window_width, window_height;
    ScreenPlacement expected;
  };
  // For the first case, 1920/512 = 3 but 1080/384 = 2, so the scale is 2 (1024 x 768), x =
  // (1920-1024)/2 = 448 and y = (1080-768)/2 = 156. In the last case the scale stays 1 and the
  // offsets go negative: (800-1024)/2 = -112.
  const Case cases[] = {
      {512, 384, 1920, 1080, {448, 156, 2}},  // 1024 x 768 centred
      {640, 480, 1280, 1024, {0, 32, 2}},
      {800, 600, 1024, 768, {112, 84, 1}},
      {1024, 768, 800, 600, {-112, -84, 1}},  // larger than the window: scale 1, centred, cut
  };
  for (const Case& c : cases) {
    ScreenPlacement place = PlaceScreen(c.width, c.height, c.window_width, c.window_height);
    EXPECT_EQ(place.x, c.expected.x);
    EXPECT_EQ(place.y, c.expected.y);
    EXPECT_EQ(place.scale, c.expected.scale);
  }
  ScreenPlacement place = PlaceScreen(512, 384, 1920, 1080);
  POINT top_left = MapToScreen(place, 448, 156);
  EXPECT_EQ(top_left.x, 0);
  EXPECT_EQ(top_left.y, 0);
  // Window (448+1023, 156+767) maps to (1023/2, 767/2) = (511, 383), the screen's last pixel.
  POINT last = MapToScreen(place, 448 + 1023, 156 + 767);
  EXPECT_EQ(last.x, 511);
  EXPECT_EQ(last.y, 383);
  // The expected mapping rounds down, so one window pixel left of and above the placement gives -1
  // rather than 0.
  POINT left_of = MapToScreen(place, 447, 155);
  EXPECT_EQ(left_of.x, -1);
  EXPECT_EQ(left_of.y, -1);
}

TEST(VirtualModeTest, ModeChangeIsVirtualAndOnlyOfferedModesAreTaken) {
  SetBackend(Backend::Headless);
  // The desktop is set here so that the values restored at the end are known.
  SetHeadlessDesktop(1280, 1024, 32);
  DEVMODEA odd_depth{640, 480, 24, 60};
  // A 24-bit depth and a 700 x 500 size are not among the offered modes, so both are refused and
  // no virtual mode starts.
  EXPECT_EQ(ChangeDisplaySettingsA(&odd_depth, CDS_FULLSCREEN), DISP_CHANGE_BADMODE);
  DEVMODEA odd_size{700, 500, 16, 60};
  EXPECT_EQ(ChangeDisplaySettingsA(&odd_size, CDS_FULLSCREEN), DISP_CHANGE_BADMODE);
  EXPECT_FALSE(CurrentVirtualMode().active);

  // A refresh rate of 0 is still accepted for an offered size and depth.
  DEVMODEA classic{512, 384, 16, 0};
  ASSERT_EQ(ChangeDisplaySettingsA(&classic, CDS_FULLSCREEN), DISP_CHANGE_SUCCESSFUL);
  EXPECT_TRUE(CurrentVirtualMode().active);
  // While the virtual mode is active, the screen metrics and colour depth report it instead of the
  // desktop.
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 512);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 384);
  EXPECT_EQ(GetDesktopColorBits(), 16);

  // Passing nullptr ends the virtual mode, and the metrics return to the 1280 x 1024 x 32 desktop.
  ASSERT_EQ(ChangeDisplaySettingsA(nullptr), DISP_CHANGE_SUCCESSFUL);
  EXPECT_FALSE(CurrentVirtualMode().active);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
  EXPECT_EQ(GetDesktopColorBits(), 32);
}

}  // namespace
}  // namespace tervalo::platform
