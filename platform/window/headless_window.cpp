// headless_window.cpp -- the window backend without a display: windows are records (their regions kept as
// data), the desktop is a setting.
#include <mutex>

#include "platform/window/headless_control.h"
#include "platform/window/window_backend.h"

namespace tervalo::platform {
namespace {

std::mutex g_mutex;
DEVMODEA g_desktop{1920, 1080, 32, 60};
POINT g_cursor{0, 0};
bool g_has_clipboard = false;
std::string g_clipboard;

const DEVMODEA kModes[] = {{640, 480, 32, 60}, {800, 600, 32, 60}, {1024, 768, 32, 60}, {1280, 720, 32, 60},
                           {1920, 1080, 32, 60}};

bool CreateNative(WindowRecord*) { return true; }
void NoWindowWork(WindowRecord*) {}

// The headless window is always active: a deactivation that reached a window is answered, at the next pump,
// by the window system giving the focus back (so an engine waiting while inactive never waits for ever).
void NoteDeactivation(WindowRecord* window, UINT message, WPARAM wParam) {
  bool deactivated = (message == WM_ACTIVATE && LowWord(wParam) == 0) || (message == WM_ACTIVATEAPP && wParam == 0);
  if (deactivated) window->focus_lost = true;
}

void ReturnFocus(WindowRecord* window, void*) {
  if (!window->focus_lost) return;
  window->focus_lost = false;
  EnqueueMessage({window, WM_ACTIVATEAPP, 1, 0});
  EnqueueMessage({window, WM_ACTIVATE, WA_ACTIVE, 0});
}

void PumpEvents() { ForEachWindow(ReturnFocus, nullptr); }
// The second-instance check stays inside the process (the window table), so tests can run in parallel.
bool ClaimInstance(const char*) { return true; }
void ReleaseInstance(const char*) {}
bool OtherInstance(const char*) { return false; }

void ShowCursorState(bool) {}
void CursorPosition(POINT* point) {
  std::lock_guard<std::mutex> lock(g_mutex);
  *point = g_cursor;
}
void ClipCursorTo(const RECT*) {}
bool ClipboardText(std::string* utf8) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_has_clipboard) return false;
  *utf8 = g_clipboard;
  return true;
}
bool SetClipboard(const std::string& utf8) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_clipboard = utf8;
  g_has_clipboard = true;
  return true;
}
void DesktopMode(DEVMODEA* mode) {
  std::lock_guard<std::mutex> lock(g_mutex);
  *mode = g_desktop;
}
bool DisplayMode(int index, DEVMODEA* mode) {
  if (index < 0 || index >= static_cast<int>(sizeof kModes / sizeof kModes[0])) return false;
  *mode = kModes[index];
  return true;
}
bool ChangeDisplayMode(const DEVMODEA*) { return true; }
void ScreenSaver(bool) {}

}  // namespace

const WindowBackend& HeadlessWindowBackend() {
  static const WindowBackend backend{CreateNative, NoWindowWork,  NoWindowWork,    NoWindowWork,  NoWindowWork,
                                     PumpEvents,   ClaimInstance, ReleaseInstance, OtherInstance, NoteDeactivation,
                                     NoWindowWork, NoWindowWork};
  return backend;
}

const DesktopBackend& HeadlessDesktopBackend() {
  static const DesktopBackend backend{ShowCursorState, CursorPosition, ClipCursorTo,      ClipboardText, SetClipboard,
                                      DesktopMode,     DisplayMode,    ChangeDisplayMode, ScreenSaver};
  return backend;
}

void SetHeadlessDesktop(int width, int height, int color_bits) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_desktop = {width, height, color_bits, 60};
}

void SetHeadlessCursorPos(int x, int y) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_cursor = {x, y};
}

}  // namespace tervalo::platform
