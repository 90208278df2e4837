// timer_period.cpp -- counts the timer-resolution raises; the clock already has millisecond resolution.
#include "platform/kernel/timer_period.h"

#include <atomic>

namespace tervalo::platform {
namespace {
std::atomic<int> g_raises{0};
}

int timeGetDevCaps(TIMECAPS* caps) {
  if (caps == nullptr) return -1;
  caps->period_min = 1;
  caps->period_max = 1000000;
  return 0;
}

int timeBeginPeriod(uint32_t) {
  g_raises.fetch_add(1);
  return 0;
}

int timeEndPeriod(uint32_t) {
  g_raises.fetch_sub(1);
  return 0;
}

int GetTimerPeriodRaiseCount() { return g_raises.load(); }

}  // namespace tervalo::platform
