// direct_draw_test.cpp -- the virtual 60 Hz display of the headless backend, and the sdl backend's paced blanks.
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

TEST(DirectDrawTest, PacedBlanksComeOnePeriodAfterTheLastOrAtOnce) {
  constexpr int64_t kPeriod60 = 16666666;
  struct Case {
    int64_t now, last;
    int hz;
    int64_t blank;
  } cases[] = {
      {5000000, -1, 60, 5000000},                             // the first wait returns at once
      {0, -1, 60, 0},                                         // even at the clock's start
      {1000000000, 1000000000, 60, 1000000000 + kPeriod60},   // straight after a blank: one period on
      {1010000000, 1000000000, 60, 1000000000 + kPeriod60},   // inside the period: its end
      {1016666666, 1000000000, 60, 1016666666},               // the period just ended
      {1500000000, 1000000000, 60, 1500000000},               // after a long frame: now, not a grid point
      {1000000000, 1000000000, 0, 1000000000 + kPeriod60},    // no rate reported: 60 Hz
      {1000000000, 1000000000, 120, 1000000000 + 8333333},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PacedBlankTime(c.now, c.last, c.hz), c.blank) << "now " << c.now << " last " << c.last << " hz " << c.hz;
  }
}

TEST(DirectDrawTest, SdlWaitsKeepAtLeastOnePeriodBetweenBlanks) {
  SetBackend(Backend::Sdl);  // the real clock; no display is needed
  const VerticalBlankBackend& sdl = SdlVerticalBlankBackend();
  // A blank is never before the wait began, and each later one is a period after the one before it.
  int64_t before = 0, after_two = 0, after_three = 0;
  QueryPerformanceCounter(&before);
  sdl.wait_for_next_blank(60);
  sdl.wait_for_next_blank(60);
  QueryPerformanceCounter(&after_two);
  sdl.wait_for_next_blank(120);
  QueryPerformanceCounter(&after_three);
  EXPECT_GE(after_two - before, 16666666);
  EXPECT_GE(after_three - before, 16666666 + 8333333);
  SetBackend(Backend::Headless);
}

}  // namespace
}  // namespace tervalo::platform
