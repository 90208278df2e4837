// clock_test.cpp -- the headless virtual clock moves only when the main thread sleeps or a test steps it.
#include <gtest/gtest.h>

#include <thread>

#include "platform/backend.h"
#include "platform/kernel/clock.h"

using namespace tervalo::platform;

TEST(VirtualClock, MainThreadSleepAdvancesOtherThreadsDoNot) {
  SetBackend(Backend::Headless);
  uint32_t start = timeGetTime();
  Sleep(16);
  EXPECT_EQ(timeGetTime() - start, 16u);
  std::thread worker([] { Sleep(5); });
  worker.join();
  EXPECT_EQ(timeGetTime() - start, 16u);
  AdvanceVirtualClock(4);
  EXPECT_EQ(timeGetTime() - start, 20u);
  int64_t counter = 0, frequency = 0;
  QueryPerformanceCounter(&counter);
  QueryPerformanceFrequency(&frequency);
  EXPECT_EQ(frequency, 1000000000LL);
  EXPECT_EQ(counter, VirtualClockNanoseconds());
}
