// clock.h -- the millisecond timer, the performance counter and Sleep, real or virtual.
#pragma once

#include <cstdint>

namespace tervalo::platform {

// Milliseconds since process start (sdl), or the virtual clock (headless). Wraps like a u32.
uint32_t timeGetTime();

// Nanoseconds of CLOCK_MONOTONIC (sdl) or of the virtual clock (headless); frequency 1e9.
int QueryPerformanceCounter(int64_t* count);
int QueryPerformanceFrequency(int64_t* frequency);

// Sleeps. Headless: on the main thread it advances the virtual clock at once instead;
// other threads sleep for real (they must not move the clock the test steps).
void Sleep(uint32_t milliseconds);

// Headless only: moves the virtual clock forward, as a test step.
void AdvanceVirtualClock(uint32_t milliseconds);

// Headless only: the virtual clock in nanoseconds.
int64_t VirtualClockNanoseconds();

}  // namespace tervalo::platform
