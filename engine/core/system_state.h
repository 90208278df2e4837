// system_state.h -- SystemState, the engine's window and system record, and its small accessors.
#pragma once

#include <cstdint>

#include "engine/core/api_lock.h"
#include "engine/core/rect.h"
#include "platform/window/menu.h"
#include "platform/window/region.h"
#include "platform/window/window.h"

namespace tervalo {

using platform::HWND;

inline constexpr int DROPPED_FILE_LIMIT = 1000;
inline constexpr int MOUSE_CLICK_LIMIT = 32;
inline constexpr int TOOL_BAR_BUTTON_LIMIT = 64;
inline constexpr int TOOL_BAR_SEPARATOR = 3;
inline constexpr int MENU_ITEM_LIMIT = 128;
inline constexpr int MENU_NAME_SIZE = 128;
inline constexpr int SELECTED_COMMAND_LIMIT = 64;
// Tool-bar buttons send WM_COMMAND with their id plus this.
inline constexpr int TOOL_BAR_COMMAND_BASE = 1280;

// Machine facts measured by the system report before the window is made; kept across window creation.
struct SystemInfo {
  char os_text[512];
  char cpu_name[256];
  int cpu_mhz;
  uint64_t memory_total;
  uint64_t memory_available;
  int os_version_code;
  int directx_version;
  int mmx, sse, sse2;
  int tsc;
  uint64_t tsc_ticks_per_second;
  // Where the counter's measurement began (BeginTimeStampMeasure); 0 counter when not begun.
  int64_t measure_start_counter;
  uint64_t measure_start_tsc;
};

// Settings a host could make before start-up. None has a setter in this program, so each keeps its load value 0.
struct SystemSettings {
  int run_always;
  int toggle_allowed;
  int allow_second_instance;
  int skip_input, skip_sound, skip_graphics;
  int no_own_window;
  int user_window;
  int client_size_mode;
  int clip_cursor;
  int layered;
  int close_does_not_destroy;
  int destroy_does_not_quit;
  int hidden_window;
  int resizable;
  int background_set;
  int background_red, background_green, background_blue;
  int user_client_set, user_client_width, user_client_height;
  int user_position_set, user_x, user_y;
  int menu_used, menu_hidden, menu_always_shown;
  platform::HMENU menu;
  platform::HRGN window_region;
  int system_key_lock;  // keeps the window system's own keys (Alt+Tab...) while active
  platform::WNDPROC user_window_procedure;
  void (*message_hook)(HWND window, platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam);
  void (*menu_command_by_id)(platform::WPARAM wParam);
  void (*menu_command_by_name)(const char* name, int id);
  void (*window_mode_changed)(void* data);
  void* window_mode_changed_data;
};

struct MouseClick {
  int button, x, y;
};

struct ToolBarButton {
  int id;
  int kind;     // TOOL_BAR_SEPARATOR for a separator
  int state;    // non-zero: the button takes no clicks
  int clicked;  // set by the window procedure when the button was clicked
};

struct MenuItemEntry {
  platform::HMENU menu;
  uint16_t position;
  uint16_t id;
  char name[MENU_NAME_SIZE];
};

// What window creation resets: the window's places and every state flag.
struct WindowRunState {
  int window_thread;
  RECT window_rect;
  RECT client_rect;  // the client area in screen coordinates
  int frame_top;
  int desktop_width, desktop_height, desktop_color_bits;
  int performance_counter;
  int64_t performance_frequency;
  int initialised;
  int creating;
  int active, quit, closing, destroyed, painting;
  int ending;
  int toggle_request, display_changed, full_screen_lost;
  int mode_change_in_progress;
  int cursor_wanted, cursor_shown, cursor_clipped;
  int wheel_count;
  int visible;
  int menu_attached, menu_shown, menu_auto_show_counter;
  int inactive_image_stored;
  MouseClick clicks[MOUSE_CLICK_LIMIT];
  int click_count;
  char* dropped_files[DROPPED_FILE_LIMIT];
  int dropped_file_count;
  int tool_bar;
  HWND tool_bar_window;
  ToolBarButton tool_bar_buttons[TOOL_BAR_BUTTON_LIMIT];
  int tool_bar_button_count;
  MenuItemEntry menu_items[MENU_ITEM_LIMIT];
  int menu_item_count;
  char menu_name[MENU_NAME_SIZE];  // where ReadMenuItemInfo receives an item's name
  int selected_commands[SELECTED_COMMAND_LIMIT];
  int selected_command_count;
  int system_keys_locked;
  void (*activation_callback)(int active, void* data);
  void* activation_callback_data;
};

struct SystemState {
  HWND main_window;
  char class_name[256];
  char title[256];
  int icon_id;
  int window_style;  // row of WindowStyleTable
  int window_mode;   // 1 window, 0 full screen
  double scale_x, scale_y;
  int starting;
  int end_running;  // the end sequence is running (its run.ending mark stays until the next window)
  // Device recoveries, screen-mode switches and window-mode changes running now (they nest through pumps).
  int sequence_depth;
  int window_mode_deferred;  // a window mode asked for during such a step waits for it to end:
  int deferred_window_mode;  // this one
  int close_deferred;        // a WM_CLOSE handled during such a step or the start, handled by the next frame
  int com_initialised;
  int composition_off;  // desktop composition switched off by the engine
  char start_directory[260];
  SystemSettings settings;
  SystemInfo info;
  ApiLockState api_lock;
  WindowRunState run;
};

extern SystemState g_SystemState;

struct WindowStyleRow {
  uint32_t window_style, window_ex_style, full_screen_style, full_screen_ex_style;
};
extern const WindowStyleRow WindowStyleTable[11];

int IsQuitRequested();
HWND GetMainHwnd();
int IsWindowMode();
int IsWindowActive();
int GetRunAlwaysFlag();
int IsMmxUsable();
int IsWindowClosing();
int GetDesktopScreenInfo(int* width, int* height, int* color_bits);
double GetWindowScaleRates(double* x_rate, double* y_rate);
int SetDesktopComposition(int enable);

// A start, an end, a device recovery, a screen-mode switch or a window-mode change is running. Each of them
// pumps messages; what a message handled there asks to end or restart waits until the step is done.
bool InEngineSequence();
bool IsEngineEnding();
// The user closed the engine's window and the end has not yet let its handle go: nothing is made for it.
bool IsMainWindowDestroyed();
void BeginEngineSequence();
void EndEngineSequence();

}  // namespace tervalo
