// window_helpers.cpp -- small services around the main window and the clock, over SystemState.
#include "engine/core/window_helpers.h"

#include <cstring>
#include <ctime>

#include "engine/core/engine_frame.h"
#include "engine/core/system_state.h"
#include "engine/core/tracked_memory.h"
#include "engine/core/window_mode.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/system_info.h"
#include "platform/window/clipboard.h"
#include "platform/window/cursor.h"

namespace tervalo {
namespace {

using namespace platform;

// counter x 1000000 / rate without overflow.
uint64_t ScaleToMicroseconds(uint64_t counter, uint64_t rate) {
  // A zero rate gives 0 instead of dividing by zero. The product is formed in 128 bits: a counter
  // of 10^14 times 10^6 is 10^20, which is past the 64-bit limit of about 1.8 x 10^19, yet it
  // divides correctly.
  if (rate == 0) return 0;
  return static_cast<uint64_t>((static_cast<unsigned __int128>(counter) * 1000000u) / rate);
}

// Keeps at most 255 characters and always terminates, so it writes at most 256 bytes.
void CopyTitle(char* destination, const char* text) {
  size_t length = std::strlen(text);
  if (length > 255) length = 255;
  std::memcpy(destination, text, length);
  destination[length] = '\0';
}

}  // namespace

// A null text is stored as empty. The title is kept even while no window exists and is sent to the
// window only when one does.
int SetMainWindowTitle(const char* text) {
  if (text == nullptr) text = "";
  CopyTitle(g_SystemState.title, text);
  if (g_SystemState.main_window != nullptr) SetWindowTextA(g_SystemState.main_window, g_SystemState.title);
  return 0;
}

platform::HICON LoadMainWindowIcon(int resource_id) {
  if (resource_id == 0) return platform::LoadIconA(nullptr, platform::IDI_APPLICATION);
  return platform::LoadIconA(platform::GetModuleHandleA(nullptr), resource_id & 0xFFFF);
}

// icon_id is stored in every case; a live window has its class icon replaced at once.
int SetMainWindowIcon(int resource_id) {
  g_SystemState.icon_id = resource_id;
  if (g_SystemState.main_window != nullptr) {
    SetClassLongA(g_SystemState.main_window, platform::GCL_HICON,
                  reinterpret_cast<uintptr_t>(LoadMainWindowIcon(resource_id)));
  }
  return 0;
}

// A null buffer is passed on with size 0, so the platform call only measures. Its count is
// returned then, and dropped when a buffer was given.
int ReadClipboardText(char* buffer, int buffer_size) {
  int needed = GetClipboardTextA(buffer, buffer != nullptr ? buffer_size : 0);
  if (needed < 0) return -1;
  return buffer == nullptr ? needed : 0;
}

int WriteClipboardText(const char* text) {
  if (text != nullptr) SetClipboardTextA(text);
  return 0;
}

int SetMouseCursorVisible(int flag) {
  WindowRunState& run = g_SystemState.run;
  // -1 leaves cursor_wanted as it is. The cursor is shown whenever the menu bar is wanted,
  // whatever cursor_wanted says.
  if (flag != -1) run.cursor_wanted = flag;
  int visible = (run.cursor_wanted == 1 || IsMenuBarWanted() != 0) ? 1 : 0;
  // An explicit flag that matches cursor_shown does nothing, but -1 always applies the state
  // again.
  if (flag != -1 && visible == run.cursor_shown) return 0;
  if (visible != 0) {
    // The loops step ShowCursor's display count until it crosses zero, whatever earlier calls left
    // it at: from -3 it takes three calls to show, and from 2 it takes three to hide.
    while (ShowCursor(1) < 0) {
    }
  } else {
    while (ShowCursor(0) >= 0) {
    }
  }
  if (g_SystemState.main_window != nullptr)
    PostMessageA(g_SystemState.main_window, WM_SETCURSOR, reinterpret_cast<WPARAM>(g_SystemState.main_window), 0);
  run.cursor_shown = visible;
  return 0;
}

int ReadMousePosition(int* x, int* y) {
  POINT point{};
  GetCursorPos(&point);
  int px = point.x, py = point.y;
  // In window mode the position becomes relative to the client area below the tool bar and is
  // divided by the scale rates, so client left 100, rate 2.0 and screen x 300 give 100. Full
  // screen returns screen coordinates unchanged.
  if (g_SystemState.window_mode != 0) {
    double rate_x = 1.0, rate_y = 1.0;
    GetWindowScaleRates(&rate_x, &rate_y);
    const RECT& client = g_SystemState.run.client_rect;
    px = static_cast<int>((px - client.left) / rate_x);
    py = static_cast<int>((py - (client.top + MeasureToolBarHeight())) / rate_y);
  }
  if (x != nullptr) *x = px;
  if (y != nullptr) *y = py;
  return 0;
}

// The argument is ignored; the mask keeps the int result non-negative.
int GetTickMilliseconds(int) { return static_cast<int>(timeGetTime() & 0x7FFFFFFFu); }

void Sleep(uint32_t milliseconds) { platform::Sleep(milliseconds); }

uint64_t GetTickMicroseconds(int allow_time_stamp_counter) {
  const SystemInfo& info = g_SystemState.info;
  const WindowRunState& run = g_SystemState.run;
  // The time-stamp counter is used only when present, asked for, initialised and calibrated, then
  // the performance counter. The last fallback is milliseconds x 1000, so it advances in
  // 1000-microsecond steps.
  if (info.tsc != 0 && allow_time_stamp_counter == 1 && run.initialised != 0 && info.tsc_ticks_per_second != 0)
    return ScaleToMicroseconds(ReadTimeStampCounter(), info.tsc_ticks_per_second);
  if (run.performance_counter != 0 && run.performance_frequency > 0) {
    int64_t counter = 0;
    QueryPerformanceCounter(&counter);
    return ScaleToMicroseconds(static_cast<uint64_t>(counter), static_cast<uint64_t>(run.performance_frequency));
  }
  return static_cast<uint64_t>(timeGetTime()) * 1000u;
}

int GetLocalDateTime(DateRecord* date) {
  if (date == nullptr) return 0;
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  *date = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
  return 0;
}

void RecordMouseClick(int button) {
  WindowRunState& run = g_SystemState.run;
  // Clicks past MOUSE_CLICK_LIMIT are dropped. The position is read at call time, scaled as
  // ReadMousePosition does.
  if (run.click_count >= MOUSE_CLICK_LIMIT) return;
  MouseClick& click = run.clicks[run.click_count];
  click.button = button;
  ReadMousePosition(&click.x, &click.y);
  run.click_count += 1;
}

int ClearDroppedFiles() {
  WindowRunState& run = g_SystemState.run;
  // Each entry is released with FreeTrackedMemory, so it must come from the tracked allocator.
  // Entries are nulled and the count is reset, so a second call frees nothing.
  for (int i = 0; i < run.dropped_file_count; ++i) {
    FreeTrackedMemory(run.dropped_files[i]);
    run.dropped_files[i] = nullptr;
  }
  run.dropped_file_count = 0;
  return 0;
}

}  // namespace tervalo
