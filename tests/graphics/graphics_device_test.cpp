// graphics_device_test.cpp -- the device layer's helpers that need no device.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/graphics/soft/soft_screen.h"

namespace tervalo::testing {
namespace {

TEST(GraphicsDeviceTest, DirectDrawCapsAreZeroedWholeAndNullStaysNull) {
  platform::DDCAPS caps[2];
  std::memset(caps, 0xAB, sizeof caps);
  EXPECT_EQ(ZeroDirectDrawCaps(&caps[0]), &caps[0]);
  const auto* bytes = reinterpret_cast<const uint8_t*>(caps);
  for (size_t i = 0; i < sizeof caps; ++i) EXPECT_EQ(bytes[i], i < 380 ? 0 : 0xAB) << i;  // the next record is untouched
  EXPECT_EQ(ZeroDirectDrawCaps(nullptr), nullptr);
}

}  // namespace
}  // namespace tervalo::testing
