// window_backend.h -- what a window backend provides; sdl_window.cpp and headless_window.cpp fill it.
#pragma once

#include <string>
#include <vector>

#include "platform/window/display.h"
#include "platform/window/menu.h"
#include "platform/window/window.h"

namespace tervalo::platform {

struct WindowRecord {
  std::string class_name;
  WNDPROC procedure = nullptr;
  std::string title;  // engine character set
  HICON icon = nullptr;  // the class's; null shows the system's
  uint32_t style = 0;
  uint32_t ex_style = 0;
  RECT rect{};        // client area on the screen
  bool visible = false;
  bool topmost = false;
  bool minimised = false;
  bool focus_lost = false;  // headless: a deactivation went to the window; focus comes back at the next pump
  void* native = nullptr;   // SDL_Window* on the sdl backend
  bool message_only = false;  // never shown: the backend makes and claims nothing for it
  MenuRecord* menu = nullptr;  // the menu bar, checked for life before use
  int menu_bar_draws = 0;
  bool has_region = false;
  std::vector<RECT> region;  // client coordinates; shown only there when has_region
  bool system_keys_locked = false;
};

struct WindowBackend {
  bool (*create_native)(WindowRecord* window);
  void (*destroy_native)(WindowRecord* window);
  void (*apply_title)(WindowRecord* window);      // the caption: title and icon
  void (*apply_placement)(WindowRecord* window);  // position, size, visibility, decoration, z-order
  void (*raise)(WindowRecord* window);
  void (*pump_events)();                          // window-system events into the queue
  bool (*claim_instance)(const char* class_name);  // false when another process holds the class
  void (*release_instance)(const char* class_name);
  bool (*other_instance_running)(const char* class_name);
  void (*message_delivered)(WindowRecord* window, UINT message, WPARAM wParam);  // after the procedure ran
  void (*apply_region)(WindowRecord* window);     // shapes the window to its region (or the whole window)
  void (*apply_key_lock)(WindowRecord* window);   // grabs or frees the system's key combinations
};

const WindowBackend& SdlWindowBackend();
void SdlApplyWindowRegion(WindowRecord* window);
const WindowBackend& HeadlessWindowBackend();
const WindowBackend& ActiveWindowBackend();

// Shared with the backends: the live windows and the queue's own entry for translated events.
WindowRecord* FindWindowRecord(const void* native);
void ForEachWindow(void (*visit)(WindowRecord* window, void* data), void* data);
void EnqueueMessage(const MSG& message);
void PurgeWindowMessages(HWND window);
// Drops the queued messages of one kind and wParam for a window (a closed socket's events).
void PurgeQueuedMessages(HWND window, UINT message, WPARAM wParam);
void PurgeWindowTimers(HWND window);
bool TakeDueTimerMessage(MSG* message, bool remove);
bool IsQueueThread();

}  // namespace tervalo::platform

namespace tervalo::platform {

// The desktop side of a backend: cursor, clipboard, display modes, screen saver.
struct DesktopBackend {
  void (*show_cursor)(bool visible);
  void (*cursor_position)(POINT* point);
  void (*clip_cursor)(const RECT* rect);
  bool (*clipboard_text)(std::string* utf8);  // false when there is none
  bool (*set_clipboard_text)(const std::string& utf8);
  void (*desktop_mode)(DEVMODEA* mode);
  bool (*display_mode)(int index, DEVMODEA* mode);
  bool (*change_display_mode)(const DEVMODEA* mode);  // null: back to the desktop
  void (*screen_saver)(bool active);
};

const DesktopBackend& SdlDesktopBackend();
const DesktopBackend& HeadlessDesktopBackend();
const DesktopBackend& ActiveDesktopBackend();

}  // namespace tervalo::platform
