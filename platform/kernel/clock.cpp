// clock.cpp -- CLOCK_MONOTONIC for the real backend, a step-driven virtual clock for headless runs.
#include "platform/kernel/clock.h"

#include <atomic>
#include <thread>
#include <time.h>

#include "platform/backend.h"

namespace tervalo::platform {
namespace {

int64_t MonotonicNanoseconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// Taken during static initialisation, which runs on the main thread.
const int64_t g_process_start_ns = MonotonicNanoseconds();
const std::thread::id g_main_thread = std::this_thread::get_id();
std::atomic<int64_t> g_virtual_ns{0};

int64_t NowNanoseconds() {
  if (IsHeadless()) return g_virtual_ns.load();
  return MonotonicNanoseconds() - g_process_start_ns;
}

}  // namespace

uint32_t timeGetTime() { return static_cast<uint32_t>(NowNanoseconds() / 1000000); }

int QueryPerformanceCounter(int64_t* count) {
  if (count == nullptr) return 0;
  *count = NowNanoseconds();
  return 1;
}

int QueryPerformanceFrequency(int64_t* frequency) {
  if (frequency == nullptr) return 0;
  *frequency = 1000000000LL;
  return 1;
}

void Sleep(uint32_t milliseconds) {
  if (IsHeadless() && std::this_thread::get_id() == g_main_thread) {
    AdvanceVirtualClock(milliseconds);
    std::this_thread::yield();
    return;
  }
  if (milliseconds == 0) {
    std::this_thread::yield();
    return;
  }
  // <chrono> cannot be compiled with the Shift-JIS execution charset, so nanosleep.
  timespec ts{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) != 0) {
  }
}

void AdvanceVirtualClock(uint32_t milliseconds) {
  g_virtual_ns.fetch_add(static_cast<int64_t>(milliseconds) * 1000000LL);
}

int64_t VirtualClockNanoseconds() { return g_virtual_ns.load(); }

}  // namespace tervalo::platform
