// timer_period.h -- the multimedia timer's resolution calls; Linux timers need no raising, so they only count.
#pragma once

#include <cstdint>

namespace tervalo::platform {

struct TIMECAPS {
  uint32_t period_min;
  uint32_t period_max;
};

int timeGetDevCaps(TIMECAPS* caps);
int timeBeginPeriod(uint32_t period);
int timeEndPeriod(uint32_t period);

// Raises still in force (begins minus ends), so tests can see that every raise is undone.
int GetTimerPeriodRaiseCount();

}  // namespace tervalo::platform
