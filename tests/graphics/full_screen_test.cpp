// full_screen_test.cpp -- a full-screen start on either path takes the display mode for as long as graphics run,
// and the mouse comes back in screen pixels.
#include <gtest/gtest.h>

#include "engine/core/window_helpers.h"
#include "platform/window/display.h"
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

}  // namespace
}  // namespace tervalo::testing
