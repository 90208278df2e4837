// main_window.cpp -- makes the main window: resets SystemState, measures the machine, refuses a second instance.
#include "engine/core/main_window.h"

#include <cstdio>
#include <cstring>

#include "engine/core/frame_events.h"
#include "engine/graphics/screen_info.h"
#include "engine/core/log_state.h"
#include "engine/core/menu_items.h"
#include "engine/core/random.h"
#include "engine/input/text_entry.h"
#include "platform/ime/ime.h"
#include "engine/core/system_state.h"
#include "engine/core/text.h"
#include "engine/core/window_helpers.h"
#include "engine/core/window_mode.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/code_page.h"
#include "platform/kernel/debug_output.h"
#include "platform/kernel/system_info.h"
#include "platform/kernel/thread.h"
#include "platform/kernel/timer_period.h"
#include "platform/window/cursor.h"
#include "platform/window/display.h"

namespace tervalo {
namespace {

using namespace platform;

void ReportMemory() {
  SystemInfo& info = g_SystemState.info;
  MEMORYSTATUSEX status{};
  if (info.os_version_code >= 262 && GlobalMemoryStatusEx(&status) != 0) {
    info.memory_total = status.total_physical;
    info.memory_available = status.available_physical;
  }
  // One query serves both paths on Linux; the older path is the same call.
  if (info.memory_total == 0 && GlobalMemoryStatusEx(&status) != 0) {
    info.memory_total = status.total_physical;
    info.memory_available = status.available_physical;
  }
  WriteLogFormat("メモリ総量:%.2fMB  空きメモリ領域:%.2fMB ", info.memory_total / 1048576.0,
                 info.memory_available / 1048576.0);
  char available[64];
  std::snprintf(available, sizeof available, "%.2fMB\n", info.memory_available / 1048576.0);
  OutputDebugStringA(available);
}

// Begins the multimedia timer period at the device's minimum, which FailCreation later ends. If a
// performance counter frequency is reported, it samples both clocks to keep whichever moves more
// often. run.performance_counter at 1 means the counter is used.
void ChooseTimer() {
  WindowRunState& run = g_SystemState.run;
  int64_t frequency = 0;
  QueryPerformanceFrequency(&frequency);
  run.performance_frequency = frequency;
  run.performance_counter = frequency != 0 ? 1 : 0;
  TIMECAPS caps{};
  timeGetDevCaps(&caps);
  timeBeginPeriod(caps.period_min);
  if (run.performance_counter == 0) return;
  WriteLogText("タイマーの精度を検査します\n");
  int timer_changes = 0, counter_changes = 0;
  uint32_t start = timeGetTime();
  uint32_t last_time = start;
  int64_t last_counter = 0;
  QueryPerformanceCounter(&last_counter);
  // Stops at the first of these: TIMER_TEST_READ_LIMIT read pairs, a nonzero result from frame
  // event processing, one second by timeGetTime, or 60 changes on either clock. The unsigned
  // subtraction time - start stays right when the 32-bit tick wraps.
  for (int reads = 0; reads < TIMER_TEST_READ_LIMIT; ++reads) {
    uint32_t time = timeGetTime();
    int64_t counter = 0;
    QueryPerformanceCounter(&counter);
    if (time != last_time) ++timer_changes;
    if (counter != last_counter) ++counter_changes;
    last_time = time;
    last_counter = counter;
    if (ProcessFrameEventsInner() != 0) break;
    if (time - start >= 1000 || timer_changes >= 60 || counter_changes >= 60) break;
  }
  WriteLogFormat("精度結果 更新回数 マルチメディアタイマー：%d  パフォーマンスカウンター：%d", timer_changes,
                 counter_changes);
  WriteLogText(" ");
  // A tie keeps the performance counter. For example, 16 timer changes against 60 counter changes
  // leaves performance_counter at 1.
  if (timer_changes > counter_changes) {
    run.performance_counter = 0;
    WriteLogFormat("マルチメディアタイマーを使用します タイマー分解能 : %d.00 ms ", static_cast<int>(caps.period_min));
  } else {
    WriteLogFormat("パフォーマンスカウンターを使用します タイマー分解能 : %lf KHz ", frequency / 1000.0);
  }
  WriteLogText(" ");
}

// Acts only while no char set has been chosen (index 0), so a set chosen earlier is kept. An OEM
// code page not listed falls back to the SHIFTJIS index with code page 0.
void ChooseCharSet() {
  if (g_CharSetIndex != 0) return;
  switch (GetOEMCP()) {
    case 932: g_CharSetIndex = CHARSET_SHIFTJIS; g_CharSetCodePage = 932; break;
    case 949: g_CharSetIndex = CHARSET_HANGEUL; g_CharSetCodePage = 949; break;
    case 950: g_CharSetIndex = CHARSET_BIG5; g_CharSetCodePage = 950; break;
    case 936: g_CharSetIndex = CHARSET_GB2312; g_CharSetCodePage = 936; break;
    default: g_CharSetIndex = CHARSET_SHIFTJIS; g_CharSetCodePage = 0; break;
  }
}

// A refused or failed creation undoes what creation set up, so the end sequence (which finds no window) need not.
int FailCreation(bool class_registered) {
  // Passed true only after RegisterClassExA succeeded and the window could not be made. It turns
  // the screen saver back on, since CreateMainWindow switched it off, ends the timer period that
  // ChooseTimer began, and sets quit.
  if (class_registered) UnregisterClassA(g_SystemState.class_name);
  SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, 1, nullptr, 0);
  TIMECAPS caps{};
  timeGetDevCaps(&caps);
  timeEndPeriod(caps.period_min);
  g_SystemState.run.creating = 0;
  g_SystemState.run.quit = 1;
  return -1;
}

// In full screen the window is placed at 0,0 with the screen size and the cursor is not wanted. In
// window mode, settings add style bits, and the client size is the screen size times the scale
// rates unless a user client size is set. AdjustWindowRectEx then grows the rectangle to the outer
// size. For example, if it gives {-8,-31,648,488} for 640x480, the outer size is 656x519,
// frame_top is 31, and on a 1920-wide desktop x = -8 + 632 = 624.
HWND MakeWindow() {
  const SystemSettings& settings = g_SystemState.settings;
  WindowRunState& run = g_SystemState.run;
  const WindowStyleRow& row = WindowStyleTable[g_SystemState.window_style];
  int screen_width = 0, screen_height = 0;
  GetScreenSizeOrDefault(&screen_width, &screen_height);
  if (g_SystemState.window_mode == 0) {
    WriteLogText("フルスクリーンモード用のウインドウを作成します\n");
    run.cursor_wanted = 0;
    return CreateWindowExA(row.full_screen_ex_style, g_SystemState.class_name, g_SystemState.title,
                           row.full_screen_style, 0, 0, screen_width, screen_height);
  }
  WriteLogText("ウインドウモード起動用のウインドウを作成します\n");
  uint32_t style = row.window_style;
  if (settings.toggle_allowed != 0) style |= WS_MAXIMIZEBOX;
  if (run.visible != 0) style |= WS_VISIBLE;
  if (settings.resizable != 0) style |= WS_THICKFRAME;
  uint32_t ex_style = row.window_ex_style;
  if (settings.hidden_window != 0) ex_style |= WS_EX_TRANSPARENT;
  if (settings.layered != 0) ex_style |= WS_EX_LAYERED;
  run.cursor_wanted = 1;
  double rate_x = 1.0, rate_y = 1.0;
  GetWindowScaleRates(&rate_x, &rate_y);
  int width = static_cast<int>(screen_width * rate_x), height = static_cast<int>(screen_height * rate_y);
  if (settings.user_client_set != 0) {
    width = settings.user_client_width;
    height = settings.user_client_height;
  }
  RECT rect{0, 0, width, height};
  AdjustWindowRectEx(&rect, style, 0, ex_style);
  run.frame_top = -rect.top;
  int outer_width = rect.right - rect.left, outer_height = rect.bottom - rect.top;
  int x = rect.left + (run.desktop_width - outer_width) / 2;
  int y = rect.top + (run.desktop_height - outer_height) / 2;
  if (settings.user_position_set != 0) {
    x = settings.user_x;
    y = settings.user_y;
  }
  return CreateWindowExA(ex_style, g_SystemState.class_name, g_SystemState.title, style, x, y, outer_width,
                         outer_height);
}

}  // namespace

// Fills only an empty class name, so a name set earlier is kept. snprintf cuts a long title to the
// buffer. This name is what FindWindowA searches for, so two runs with the same title count as a
// second instance.
void ChooseMainWindowClassName() {
  if (g_SystemState.class_name[0] == '\0') {
    std::snprintf(g_SystemState.class_name, sizeof g_SystemState.class_name, "%s",
                  g_SystemState.title[0] != '\0' ? g_SystemState.title : DEFAULT_CLASS_NAME);
  }
}

int CreateMainWindow() {
  // Everything not kept is reset; the kept fields, the API lock and the allocator stay as they are.
  g_SystemState.run = WindowRunState{};
  // The log is reset here so that the first creation line starts with a time stamp and no TABs.
  g_LogState.indent_depth = 0;
  g_LogState.mid_line = 0;
  WindowRunState& run = g_SystemState.run;
  const SystemSettings& settings = g_SystemState.settings;

  ChooseMainWindowClassName();
  run.window_thread = GetCurrentThreadId();
  ReportMemory();
  // The desktop size is measured here because MakeWindow centres the window-mode window on it.
  run.desktop_width = GetSystemMetrics(SM_CXSCREEN);
  run.desktop_height = GetSystemMetrics(SM_CYSCREEN);
  run.desktop_color_bits = GetDesktopColorBits();
  ChooseTimer();
  // The tick is masked to 31 bits before it seeds the generator.
  SeedRandom(timeGetTime() & 0x7FFFFFFFu);
  SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, 0, nullptr, 0);
  ChooseCharSet();
  // Without a window of its own, creation returns after the machine is measured. It skips the
  // second-instance check, and run.creating stays 0 from the reset.
  if (settings.no_own_window != 0) return 0;

  WriteLogText("ソフトの二重起動検査... ");
  // A second instance is detected by a window of the same class name.
  if (FindWindowA(g_SystemState.class_name) != nullptr) {
    if (settings.allow_second_instance == 0) {
      WriteLogText("二重起動されています、ソフトを終了します\n");
      return FailCreation(false);
    }
    WriteLogText("二重起動されていますが続行します\n");
  } else {
    WriteLogText("二重起動はされていませんでした\n");
  }
  // The count is reset first, so that a new creation does not append to a list collected earlier.
  // The result of CollectMenuItems is not checked.
  if (settings.menu_used != 0 && settings.user_window == 0) {
    run.menu_item_count = 0;
    CollectMenuItems(settings.menu);
  }

  if (settings.user_window == 0) {
    // run.creating stays 1 until the end of this path. FailCreation clears it on the failure
    // returns.
    run.creating = 1;
    WNDCLASSEXA window_class{0x3 /* CS_HREDRAW | CS_VREDRAW */, MainWindowProc, g_SystemState.class_name,
                             LoadMainWindowIcon(g_SystemState.icon_id)};
    WriteLogText("ウインドウクラスを登録します... ");
    if (RegisterClassExA(&window_class) == 0) {
      WriteLogText("ウインドウクラスの登録に失敗しました\n");
      return FailCreation(false);
    }
    WriteLogText("登録に成功しました\n");
    // The class name was already chosen at the top, so a default title set here does not change
    // it.
    if (g_SystemState.title[0] == '\0') SetMainWindowTitle(DEFAULT_WINDOW_TITLE);
    HWND window = MakeWindow();
    if (window == nullptr) {
      WriteLogText("ウインドウの作成に失敗しました\n");
      return FailCreation(true);
    }
    // The window is stored before the calls below, which read g_SystemState.main_window.
    g_SystemState.main_window = window;
    // A window-mode window is made with its menu bar.
    if (g_SystemState.window_mode != 0 && settings.menu_used != 0) SetMenu(window, settings.menu);
    WriteLogText("ウインドウの作成に成功しました\n");
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
  }

  run.closing = 0;
  run.destroyed = 0;
  run.active = 1;
  if (g_SystemState.window_mode == 0) {
    WriteLogText("カーソルを不可視にしました\n");
    SetCursor(0);
  }
  WriteLogText("ＩＭＥを無効にしました\n");
  if (IsImeEnabled() == 0) WINNLSEnableIME(g_SystemState.main_window, 0);
  // The client corners are converted to screen coordinates one at a time. In full screen,
  // client_rect keeps the value from the reset.
  if (g_SystemState.window_mode != 0) {
    RECT client{};
    GetClientRect(g_SystemState.main_window, &client);
    POINT top_left{client.left, client.top}, bottom_right{client.right, client.bottom};
    ClientToScreen(g_SystemState.main_window, &top_left);
    ClientToScreen(g_SystemState.main_window, &bottom_right);
    run.client_rect = {top_left.x, top_left.y, bottom_right.x, bottom_right.y};
  }
  // cursor_wanted comes from MakeWindow. With a user window, MakeWindow is not called and the
  // value stays 0 from the reset.
  SetMouseCursorVisible(run.cursor_wanted);
  run.ending = 0;
  if (settings.user_window == 0) {
    BringWindowToTop(g_SystemState.main_window);
    ApplyWindowClientSize();
    run.creating = 0;
  }
  return 0;
}

}  // namespace tervalo
