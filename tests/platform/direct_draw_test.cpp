// direct_draw_test.cpp -- the virtual 60 Hz display of the headless backend.
#include <gtest/gtest.h>

#include "platform/backend.h"
#include "platform/ddraw/direct_draw.h"
#include "platform/kernel/clock.h"

namespace tervalo::platform {
namespace {

TEST(DirectDrawTest, BlanksFallOnSixtiethsOfASecond) {
  EXPECT_EQ(NextBlankTime(0, 60), 16666666);
  EXPECT_EQ(NextBlankTime(16666666, 60), 33333333);
  EXPECT_EQ(NextBlankTime(16666665, 60), 16666666);
  EXPECT_EQ(NextBlankTime(1000000000, 60), 1016666666);
}

TEST(DirectDrawTest, HeadlessWaitMovesTheVirtualClockToTheNextBlank) {
  SetBackend(Backend::Headless);
  DirectDraw7* dd = CreateDirectDraw7();
  ASSERT_NE(dd, nullptr);
  EXPECT_EQ(dd->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr), -1);  // not initialised
  ASSERT_EQ(dd->Initialize(nullptr), 0);
  uint32_t hz = 0;
  dd->GetMonitorFrequency(&hz);
  EXPECT_EQ(hz, 60u);
  for (int i = 0; i < 5; ++i) {
    int64_t before = VirtualClockNanoseconds();
    ASSERT_EQ(dd->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr), 0);
    int64_t after = VirtualClockNanoseconds();
    EXPECT_GE(after, NextBlankTime(before, 60));
    EXPECT_LT(after, NextBlankTime(before, 60) + 1000000);
  }
  dd->Release();
}

}  // namespace
}  // namespace tervalo::platform
