// device_frames_test.cpp -- the device path draws the same frames as the software path.
#include <gtest/gtest.h>

#include "tests/graphics/both_paths.h"
#include "tests/graphics/test_scene.h"

namespace tervalo::testing {
namespace {

class DeviceFramesTest : public BothPathsTest {};

TEST_F(DeviceFramesTest, SceneMatchesAt32Bits) {
  Frame software;
  Frame hardware;
  SceneHandles h;
  auto draw = [&] { ASSERT_NO_FATAL_FAILURE(DrawScene(folder_, &h)); };
  ASSERT_NO_FATAL_FAILURE(RunBoth(64, 48, 32, 32, draw, &software, &hardware));
  FrameDifference d = Compare(software, hardware);
  EXPECT_EQ(d.most, 0) << "at " << d.x << "," << d.y << ": " << std::hex << software.At(d.x, d.y) << " vs "
                       << hardware.At(d.x, d.y);
}

}  // namespace
}  // namespace tervalo::testing
