// window_timer.cpp -- window timers: each due timer becomes one WM_TIMER when the queue's thread finds it empty.
#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/kernel/clock.h"
#include "platform/window/window_backend.h"

namespace tervalo::platform {
namespace {

// One timer per window and id pair; due is the timeGetTime value at which it next fires.
struct Timer {
  HWND window;
  uintptr_t id;
  uint32_t period;
  uint32_t due;
  TIMERPROC procedure;
};

// Guards g_timers for every function here.
std::mutex g_timer_mutex;
std::vector<Timer> g_timers;

}  // namespace

uintptr_t SetTimer(HWND window, uintptr_t id, UINT milliseconds, TIMERPROC procedure) {
  if (window == nullptr || IsWindow(window) == 0) return 0;
  // A zero period is raised to 1 ms.
  uint32_t period = std::max<uint32_t>(milliseconds, 1);
  std::lock_guard<std::mutex> lock(g_timer_mutex);
  Timer timer{window, id, period, timeGetTime() + period, procedure};
  // Setting an existing window and id again replaces it, restarting its countdown from now.
  for (Timer& existing : g_timers) {
    if (existing.window == window && existing.id == id) {
      existing = timer;
      return id;
    }
  }
  g_timers.push_back(timer);
  // A new timer with id 0 still reports success as 1.
  return id == 0 ? 1 : id;
}

int KillTimer(HWND window, uintptr_t id) {
  std::lock_guard<std::mutex> lock(g_timer_mutex);
  auto it = std::find_if(g_timers.begin(), g_timers.end(), [&](const Timer& t) { return t.window == window && t.id == id; });
  if (it == g_timers.end()) return 0;
  g_timers.erase(it);
  return 1;
}

void PurgeWindowTimers(HWND window) {
  std::lock_guard<std::mutex> lock(g_timer_mutex);
  g_timers.erase(std::remove_if(g_timers.begin(), g_timers.end(), [window](const Timer& t) { return t.window == window; }),
                 g_timers.end());
}

bool TakeDueTimerMessage(MSG* message, bool remove) {
  std::lock_guard<std::mutex> lock(g_timer_mutex);
  uint32_t now = timeGetTime();
  for (Timer& timer : g_timers) {
    // The signed difference survives the 32-bit clock wrapping: due 0xFFFFFFF0 and now 0x10 give
    // 32, so the timer is due.
    if (static_cast<int32_t>(now - timer.due) < 0) continue;
    *message = {timer.window, WM_TIMER, timer.id, reinterpret_cast<LPARAM>(timer.procedure)};
    // A late timer fires once, not once per missed period.
    if (remove) timer.due = now + timer.period;
    // Only the first due timer in vector order is returned; without remove its due time stays, so
    // peeking finds it again.
    return true;
  }
  return false;
}

}  // namespace tervalo::platform
