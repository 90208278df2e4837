// window_mode.cpp -- switches between window and full screen and keeps the window's styles, size and place.
#include "engine/core/window_mode.h"

#include "engine/core/frame_events.h"
#include "engine/graphics/draw_settings.h"
#include "engine/graphics/draw_target.h"
#include "engine/graphics/graphics_state.h"
#include "engine/graphics/graphics_system.h"
#include "engine/graphics/masks/mask_screen.h"
#include "engine/graphics/screen_info.h"
#include "engine/core/log.h"
#include "engine/core/system_state.h"
#include "engine/core/window_helpers.h"
#include "engine/graphics/window_events.h"
#include "platform/kernel/clock.h"
#include "platform/window/tool_bar.h"

namespace tervalo {
namespace {

using namespace platform;

// The row of WindowStyleTable selected by g_SystemState.window_style; both the window-mode and the
// full-screen styles are read from it.
const WindowStyleRow& StyleRow() { return WindowStyleTable[g_SystemState.window_style]; }

}  // namespace

// Returns -1 only when refused. It returns 0 when deferred, when the mode is unchanged, or when no
// window is made yet (including with settings.user_window set); then only the flag and the menu
// are stored. Otherwise it returns SwitchScreenMode's result.
int ChangeWindowMode(int flag) {
  WriteLogText("ChangeWindowMode実行 \n");
  WindowRunState& run = g_SystemState.run;
  bool window_made = g_SystemState.main_window != nullptr && g_SystemState.settings.user_window == 0;
  // Once the end has begun, or the user has closed the window, nothing is switched; asked from inside a start, a
  // recovery or another change, the switch waits until that step is done.
  if (window_made && (run.ending != 0 || IsMainWindowDestroyed())) return -1;
  if (window_made && InEngineSequence()) {
    g_SystemState.window_mode_deferred = 1;
    g_SystemState.deferred_window_mode = flag;
    return 0;
  }
  // A request for the current mode does nothing, but only once no deferral applies; a deferred
  // request is stored even if it matches.
  if (flag == g_SystemState.window_mode) return 0;
  // Both are reset before the restyle: ApplyWindowModeStyle adds WS_VISIBLE from visible, and the
  // wait below ends when display_changed turns non-zero.
  run.visible = 1;
  run.display_changed = 0;
  StoreWindowModeFlag(flag);
  if (!window_made) return 0;
  run.mode_change_in_progress = 1;
  ApplyWindowModeStyle();
  int result = 0;
  result = SwitchScreenMode(-1, -1, -1, 1, -1);
  // The display reports its change with WM_DISPLAYCHANGE; a switch that changed no mode reports nothing,
  // so the wait is bounded.
  uint32_t start = timeGetTime();
  // The wait runs inside an engine sequence, so a ChangeWindowMode reached from the events
  // processed here is deferred instead of nested.
  BeginEngineSequence();
  // The loop ends when ProcessFrameEventsInner returns non-zero, when display_changed is set, or
  // after DISPLAY_CHANGE_WAIT_LIMIT milliseconds. The unsigned subtraction keeps the elapsed time
  // right across a wrap of timeGetTime.
  while (ProcessFrameEventsInner() == 0 && run.display_changed == 0) {
    if (timeGetTime() - start >= static_cast<uint32_t>(DISPLAY_CHANGE_WAIT_LIMIT)) break;
    platform::Sleep(1);
  }
  EndEngineSequence();
  run.mode_change_in_progress = 0;
  // An Alt+Enter handled meanwhile asked for the change that has just been made.
  run.toggle_request = 0;
  // Going to full screen clears the auto-show counter, so IsMenuBarWanted does not stay true from
  // an earlier hover.
  if (flag == 0) run.menu_auto_show_counter = 0;
  return result;
}

void RunDeferredWindowModeChange() {
  // The flag is cleared before the call, so a deferred change runs once; while still inside a
  // sequence, it keeps waiting.
  if (g_SystemState.window_mode_deferred == 0 || InEngineSequence()) return;
  g_SystemState.window_mode_deferred = 0;
  ChangeWindowMode(g_SystemState.deferred_window_mode);
}

int StoreWindowModeFlag(int flag) {
  g_SystemState.window_mode = flag;
  const SystemSettings& settings = g_SystemState.settings;
  // The two sides are not symmetric: the menu is attached only when menu_used is exactly 1, but
  // any non-zero menu_used detaches it for full screen.
  if (flag != 0) {
    WriteLogText("ウインドウモードフラグが立てられました\n");
    if (settings.menu_used == 1) SetMenu(g_SystemState.main_window, settings.menu);
  } else {
    WriteLogText("ウインドウモードフラグが倒されました\n");
    if (settings.menu_used != 0) SetMenu(g_SystemState.main_window, nullptr);
  }
  return 0;
}

int ApplyWindowModeStyle() {
  HWND window = g_SystemState.main_window;
  const SystemSettings& settings = g_SystemState.settings;
  WindowRunState& run = g_SystemState.run;
  // Nothing is restyled without a window or when settings.user_window is set.
  if (window == nullptr || settings.user_window != 0) return 0;
  int screen_width = 0, screen_height = 0;
  GetScreenSizeOrDefault(&screen_width, &screen_height);
  if (g_SystemState.window_mode != 0) {
    WriteLogText("ウインドウスタイルをウインドウモード用に変更します... ");
    uint32_t ex_style = StyleRow().window_ex_style;
    if (settings.hidden_window != 0) ex_style |= WS_EX_TRANSPARENT;
    if (settings.layered != 0) ex_style |= WS_EX_LAYERED;
    uint32_t style = StyleRow().window_style;
    if (settings.toggle_allowed != 0) style |= WS_MAXIMIZEBOX;
    if (run.visible != 0) style |= WS_VISIBLE;
    if (settings.resizable != 0) style |= WS_THICKFRAME;
    SetWindowLongA(window, GWL_EXSTYLE, ex_style);
    SetWindowLongA(window, GWL_STYLE, style);

    double rate_x = 1.0, rate_y = 1.0;
    GetWindowScaleRates(&rate_x, &rate_y);
    // The client size is the screen size times the rates plus the tool bar: a 640x480 screen at
    // rate 1.5 gives 960x720 plus the bar. A user client size replaces both values, with the bar
    // left out.
    int width = static_cast<int>(screen_width * rate_x);
    int height = static_cast<int>(screen_height * rate_y) + MeasureToolBarHeight();
    if (settings.user_client_set != 0) {
      width = settings.user_client_width;
      height = settings.user_client_height;
    }
    RECT rect{0, 0, width, height};
    // The rect grows to the outer frame for these styles, so left and top go negative. For
    // example, an adjusted {-8,-31,968,728} on a 1920-wide desktop gives outer width 976, dx 472
    // and x 464.
    AdjustWindowRectEx(&rect, style, 0, ex_style);
    int dx = (run.desktop_width - (rect.right - rect.left)) / 2;
    int dy = (run.desktop_height - (rect.bottom - rect.top)) / 2;
    int x = rect.left + dx, y = rect.top + dy;
    if (settings.user_position_set != 0) {
      x = settings.user_x;
      y = settings.user_y;
    }
    int outer_width = rect.right - rect.left, outer_height = rect.bottom - rect.top;
    // Placed twice: first as not-topmost, which drops any topmost state left from full screen,
    // then at the top of the ordering.
    SetWindowPos(window, HWND_NOTOPMOST, x, y, outer_width, outer_height, 0);
    SetWindowPos(window, HWND_TOP, x, y, outer_width, outer_height, 0);

    // client_rect is kept in screen coordinates, measured from the window as now placed.
    RECT client{};
    GetClientRect(window, &client);
    POINT top_left{client.left, client.top}, bottom_right{client.right, client.bottom};
    ClientToScreen(window, &top_left);
    ClientToScreen(window, &bottom_right);
    run.client_rect = {top_left.x, top_left.y, bottom_right.x, bottom_right.y};
    // The client area's top-left corner always lies on the screen.
    bool moved = false;
    // A client left of -20 moves x right by 20 and shifts client_rect to start at 0 with its width
    // kept; the top is handled the same way below.
    if (run.client_rect.left < 0) {
      x -= run.client_rect.left;
      run.client_rect.right -= run.client_rect.left;
      run.client_rect.left = 0;
      moved = true;
    }
    if (run.client_rect.top < 0) {
      y -= run.client_rect.top;
      run.client_rect.bottom -= run.client_rect.top;
      run.client_rect.top = 0;
      moved = true;
    }
    if (moved) SetWindowPos(window, HWND_TOP, x, y, outer_width, outer_height, 0);
    // Window mode always asks for the cursor; full screen asks to hide it, which a wanted menu bar
    // still overrides in SetMouseCursorVisible.
    SetMouseCursorVisible(1);
    WriteLogText("完了\n");
  } else {
    WriteLogText("ウインドウスタイルをフルスクリーンモード用に変更します... ");
    SetWindowLongA(window, GWL_EXSTYLE, StyleRow().full_screen_ex_style);
    SetWindowLongA(window, GWL_STYLE, StyleRow().full_screen_style);
    // In full screen the client rect is the whole screen from the origin, and the window is made
    // topmost at that size without a redraw.
    run.client_rect = {0, 0, screen_width, screen_height};
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    SetWindowPos(window, HWND_TOPMOST, 0, 0, screen_width, screen_height, SWP_NOREDRAW);
    SetMouseCursorVisible(0);
    WriteLogText("完了\n");
  }
  // Both branches end by activating the window and posting WM_SETCURSOR to it.
  SetActiveWindow(window);
  PostMessageA(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window), 0);
  return 0;
}

int ApplyWindowClientSize() {
  HWND window = g_SystemState.main_window;
  const SystemSettings& settings = g_SystemState.settings;
  WindowRunState& run = g_SystemState.run;
  if (settings.user_window != 0) return 0;
  int screen_width = 0, screen_height = 0;
  GetScreenSizeOrDefault(&screen_width, &screen_height);
  double rate_x = 1.0, rate_y = 1.0;
  GetWindowScaleRates(&rate_x, &rate_y);
  int wanted_width = static_cast<int>(screen_width * rate_x);
  int wanted_height = static_cast<int>(screen_height * rate_y);
  if (settings.user_client_set != 0) {
    wanted_width = settings.user_client_width;
    wanted_height = settings.user_client_height;
  }
  RECT outer{}, client{};
  GetWindowRect(window, &outer);
  // If the client rect cannot be read, nothing is moved or stored.
  if (GetClientRect(window, &client) == 0) return 0;
  int client_width = client.right - client.left, client_height = client.bottom - client.top;
  // client_rect takes the current client size, not the wanted one; the move below does not update
  // it.
  run.client_rect.right = run.client_rect.left + client_width;
  run.client_rect.bottom = run.client_rect.top + client_height;
  int left = outer.left, top = outer.top;
  if (settings.user_position_set != 0) {
    left = settings.user_x;
    top = settings.user_y;
  }
  // The frame's extra size is kept: outer right 976, client width 960 and wanted width 640 give
  // right 656. The bottom also gains the tool bar's height.
  int right = outer.right - client_width + wanted_width;
  int bottom = outer.bottom - client_height + wanted_height + MeasureToolBarHeight();
  MoveWindow(window, left, top, right - left, bottom - top, 1);
  // A window that was still hidden in window mode is marked visible and restyled, which adds
  // WS_VISIBLE.
  if (g_SystemState.window_mode != 0 && run.visible == 0) {
    run.visible = 1;
    ApplyWindowModeStyle();
  }
  return 0;
}

int UpdateClientPlacement(LPARAM move_lparam) {
  RECT client{};
  if (g_SystemState.settings.user_window != 0 || GetClientRect(g_SystemState.main_window, &client) == 0) return 0;
  RECT& on_screen = g_SystemState.run.client_rect;
  // The move message packs the client's screen left in its low word and top in its high word.
  // Reading them as signed 16-bit keeps positions off the left or top edge negative: 0xFFF6 gives
  // -10.
  on_screen.left = static_cast<int16_t>(LowWord(static_cast<uintptr_t>(move_lparam)));
  on_screen.top = static_cast<int16_t>(HighWord(static_cast<uintptr_t>(move_lparam)));
  on_screen.right = on_screen.left + client.right - client.left;
  on_screen.bottom = on_screen.top + client.bottom - client.top;
  // With the front screen as draw target the mask screen is switched off and back to what was asked for
  // (read first: switching it off stores 0 as the request).
  if (GetDrawTarget() == DRAW_TARGET_FRONT) {
    int requested = IsMaskScreenRequested();
    EnableMaskScreen(0);
    EnableMaskScreen(requested);
  }
  // Once graphics have started, the draw clip is set again to the requested area, now that the
  // client area has moved.
  if (g_GraphicsState.started != 0) {
    const RECT& area = g_GraphicsState.requested_draw_area;
    SetDrawClipRect(area.left, area.top, area.right, area.bottom);
  }
  return 0;
}

void ForceForegroundWindow(HWND window, int topmost) {
  // The window system decides focus on Linux; asking to be raised and focused is all there is to force.
  SetForegroundWindow(window);
  if (topmost == 1)
    SetWindowPos(g_SystemState.main_window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOREDRAW);
}

// Shifts the rect down by the tool bar's height, keeping its size; without a tool bar this is
// client_rect unchanged.
int GetClientRectBelowToolBar(RECT* rect) {
  if (rect == nullptr) return 0;
  *rect = g_SystemState.run.client_rect;
  int tool_bar = MeasureToolBarHeight();
  rect->top += tool_bar;
  rect->bottom += tool_bar;
  return 0;
}

int IsMenuBarWanted() {
  const SystemSettings& settings = g_SystemState.settings;
  // Wanted only with a window, with menu_used exactly 1 and with the menu not hidden. Then it is
  // wanted when always shown, when window_mode is exactly 1, or while the auto-show counter is
  // set.
  if (g_SystemState.main_window == nullptr || settings.menu_used != 1 || settings.menu_hidden == 1) return 0;
  return (settings.menu_always_shown == 1 || g_SystemState.window_mode == 1 ||
          g_SystemState.run.menu_auto_show_counter != 0)
             ? 1
             : 0;
}

int SetMenuBarVisible(int show) {
  SystemSettings& settings = g_SystemState.settings;
  WindowRunState& run = g_SystemState.run;
  if (settings.menu_used == 0) return 0;
  // show 0 hides and any other value un-hides; the setting is stored even before a window exists.
  settings.menu_hidden = show == 0 ? 1 : 0;
  if (g_SystemState.main_window == nullptr) return 0;
  int wanted = IsMenuBarWanted();
  // When the wanted state already matches menu_shown, nothing is touched. Otherwise SetMenu is
  // called only when menu_attached disagrees, and in window mode the styles and placement are
  // applied again.
  if (wanted == run.menu_shown) return 0;
  if (wanted != 0 && run.menu_attached == 0) {
    SetMenu(g_SystemState.main_window, settings.menu);
    run.menu_attached = 1;
  } else if (wanted == 0 && run.menu_attached != 0) {
    SetMenu(g_SystemState.main_window, nullptr);
    run.menu_attached = 0;
  }
  if (g_SystemState.window_mode != 0) ApplyWindowModeStyle();
  UpdateWindow(g_SystemState.main_window);
  run.menu_shown = wanted;
  return 0;
}

int UpdateMenuAutoDisplay() {
  // Only in full screen, where ReadMousePosition returns raw screen coordinates, so y below 60
  // means the top 60 pixels of the screen.
  if (g_SystemState.window_mode != 0) return 0;
  int y = 0;
  ReadMousePosition(nullptr, &y);
  WindowRunState& run = g_SystemState.run;
  // With device rendering the menu is attached once and left attached. Only the cursor is decided
  // again, and only when y is past 60.
  if (IsDeviceRendering()) {
    // The device shows the attached menu in its dialog-box mode.
    if (g_SystemState.settings.menu != nullptr && run.menu_attached == 0) {
      SetMenu(g_SystemState.main_window, g_SystemState.settings.menu);
      run.menu_attached = 1;
    }
    if (y > 60) SetMouseCursorVisible(-1);
    return 0;
  }
  // The counter is set before the cursor and menu calls, since both read IsMenuBarWanted.
  // menu_hidden is passed back unchanged, so only the shown state moves.
  run.menu_auto_show_counter = y < 60 ? 1 : 0;
  RefreshMenuDialogMode(0);
  SetMouseCursorVisible(run.cursor_wanted);
  SetMenuBarVisible(g_SystemState.settings.menu_hidden != 0 ? 0 : 1);
  return 0;
}

// Returns the index of the first non-separator button with this id; separators never match, and -1
// comes back without a tool bar.
int FindToolBarButton(int button_id) {
  const WindowRunState& run = g_SystemState.run;
  if (run.tool_bar == 0) return -1;
  for (int i = 0; i < run.tool_bar_button_count; ++i)
    if (run.tool_bar_buttons[i].id == button_id && run.tool_bar_buttons[i].kind != TOOL_BAR_SEPARATOR) return i;
  return -1;
}

int MeasureToolBarHeight() {
  const WindowRunState& run = g_SystemState.run;
  RECT rect{};
  // 0 without a tool bar or when its rect cannot be read, so callers can add the result
  // unconditionally.
  if (run.tool_bar == 0 || GetWindowRect(run.tool_bar_window, &rect) == 0) return 0;
  return rect.bottom - rect.top;
}

int ClearToolBarButtons() {
  WindowRunState& run = g_SystemState.run;
  if (run.tool_bar == 0) return -1;
  // TB_DELETEBUTTON at index 0 removes the current first button, so count calls empty the bar. The
  // stored button records stay; only the count is reset, and the tool-bar window remains.
  for (int i = 0; i < run.tool_bar_button_count; ++i) SendMessageA(run.tool_bar_window, TB_DELETEBUTTON, 0, 0);
  run.tool_bar_button_count = 0;
  return 0;
}

}  // namespace tervalo
