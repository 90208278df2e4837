// desktop.cpp -- cursor, clipboard, display modes and screen saver over the active backend.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/backend.h"
#include "platform/kernel/text_encoding.h"
#include "platform/window/clipboard.h"
#include "platform/window/cursor.h"
#include "platform/window/display.h"
#include "platform/window/sdl_video.h"
#include "platform/window/virtual_mode.h"
#include "platform/window/window_backend.h"

namespace tervalo::platform {
namespace {
std::mutex g_cursor_mutex;
int g_cursor_count = 0;  // the display count: shown while >= 0
bool g_screen_saver_active = true;

// Where a window that shows the virtual mode lies on the desktop: full screen on SDL, or without a caption
// headless. False for any other window.
bool FullScreenRect(const WindowRecord* window, RECT* rect) {
  if (window->message_only || !window->visible) return false;
  if (window->native != nullptr) return FullScreenWindowOnDesktop(window->native, rect);
  if ((window->style & WS_CAPTION) == WS_CAPTION) return false;
  *rect = window->rect;
  return true;
}

struct FullScreenSearch {
  bool found = false;
  RECT rect{};
};

void FindFullScreenWindow(WindowRecord* window, void* data) {
  auto* search = static_cast<FullScreenSearch*>(data);
  if (!search->found) search->found = FullScreenRect(window, &search->rect);
}

void PostDisplayChange(WindowRecord* window, void* data) {
  const auto* mode = static_cast<const DEVMODEA*>(data);
  PostMessageA(window, WM_DISPLAYCHANGE, static_cast<WPARAM>(mode->bits), MakeLParam(mode->width, mode->height));
}
}  // namespace

bool OpenDisplay(std::string* reason) { return IsHeadless() || EnsureSdlVideo(reason); }

const DesktopBackend& ActiveDesktopBackend() { return IsHeadless() ? HeadlessDesktopBackend() : SdlDesktopBackend(); }

int ShowCursor(int show) {
  std::lock_guard<std::mutex> lock(g_cursor_mutex);
  g_cursor_count += show != 0 ? 1 : -1;
  ActiveDesktopBackend().show_cursor(g_cursor_count >= 0);
  return g_cursor_count;
}

intptr_t SetCursor(intptr_t) { return 0; }

// While a virtual mode is on, the desktop is that mode: the cursor is told in its pixels, through the placement
// the presents use in the full-screen window, and never off the screen.
int GetCursorPos(POINT* point) {
  if (point == nullptr) return 0;
  ActiveDesktopBackend().cursor_position(point);
  VirtualMode virtual_mode = CurrentVirtualMode();
  if (virtual_mode.active) {
    FullScreenSearch search;
    ForEachWindow(FindFullScreenWindow, &search);
    if (search.found) *point = DesktopPointOnVirtualScreen(virtual_mode.mode, search.rect, *point);
  }
  return 1;
}

bool VirtualScreenPlacementOf(HWND window, ScreenPlacement* placement) {
  VirtualMode virtual_mode = CurrentVirtualMode();
  RECT rect{};
  // The handle comes from outside: its record is read only while the window lives.
  if (window == nullptr || !virtual_mode.active || IsWindow(window) == 0) return false;
  if (!FullScreenRect(window, &rect)) return false;
  *placement = PlaceScreen(virtual_mode.mode.width, virtual_mode.mode.height, rect.right - rect.left,
                           rect.bottom - rect.top);
  return true;
}

int ClipCursor(const RECT* rect) {
  ActiveDesktopBackend().clip_cursor(rect);
  return 1;
}

int GetClipboardTextA(char* buffer, int buffer_size) {
  std::string utf8;
  if (!ActiveDesktopBackend().clipboard_text(&utf8)) return -1;
  std::string text = Utf8ToEngineText(utf8.c_str());
  int needed = static_cast<int>(text.size()) + 1;
  if (buffer != nullptr && buffer_size > 0) {
    int copy = needed <= buffer_size ? needed - 1 : buffer_size - 1;
    std::memcpy(buffer, text.data(), static_cast<size_t>(copy));
    buffer[copy] = '\0';
  }
  return needed;
}

int SetClipboardTextA(const char* text) {
  if (text == nullptr) return 0;
  return ActiveDesktopBackend().set_clipboard_text(EngineTextToUtf8(text)) ? 1 : 0;
}

// The virtual full-screen mode, while one is set, is what the desktop reports.
DEVMODEA ReportedMode() {
  VirtualMode virtual_mode = CurrentVirtualMode();
  if (virtual_mode.active) return virtual_mode.mode;
  DEVMODEA mode{};
  ActiveDesktopBackend().desktop_mode(&mode);
  return mode;
}

std::vector<DEVMODEA> ModeList() {
  DEVMODEA desktop{};
  ActiveDesktopBackend().desktop_mode(&desktop);
  std::vector<DEVMODEA> display;
  DEVMODEA mode{};
  for (int i = 0; i < 4096 && ActiveDesktopBackend().display_mode(i, &mode); ++i) display.push_back(mode);
  return OfferedModes(desktop, display);
}

int GetSystemMetrics(int index) {
  DEVMODEA mode = ReportedMode();
  return index == SM_CXSCREEN ? mode.width : index == SM_CYSCREEN ? mode.height : 0;
}

int GetDesktopColorBits() { return ReportedMode().bits; }

int EnumDisplaySettingsA(int index, DEVMODEA* mode) {
  if (mode == nullptr || index < 0) return 0;
  std::vector<DEVMODEA> modes = ModeList();
  if (index >= static_cast<int>(modes.size())) return 0;
  *mode = modes[static_cast<size_t>(index)];
  return 1;
}

int ChangeDisplaySettingsA(const DEVMODEA* mode, uint32_t) {
  if (mode != nullptr) {
    std::vector<DEVMODEA> modes = ModeList();
    bool offered = std::any_of(modes.begin(), modes.end(), [mode](const DEVMODEA& m) {
      return m.width == mode->width && m.height == mode->height && m.bits == mode->bits;
    });
    if (!offered) return DISP_CHANGE_BADMODE;
  }
  if (!ActiveDesktopBackend().change_display_mode(mode)) return DISP_CHANGE_FAILED;
  SetVirtualMode(mode);
  DEVMODEA now = ReportedMode();
  ForEachWindow(PostDisplayChange, &now);
  return DISP_CHANGE_SUCCESSFUL;
}

int SystemParametersInfoA(UINT action, UINT value, void* result, UINT) {
  if (action == SPI_SETSCREENSAVEACTIVE) {
    g_screen_saver_active = value != 0;
    ActiveDesktopBackend().screen_saver(g_screen_saver_active);
    return 1;
  }
  if (action == SPI_GETSCREENSAVEACTIVE && result != nullptr) {
    *static_cast<int*>(result) = g_screen_saver_active ? 1 : 0;
    return 1;
  }
  return 0;
}

}  // namespace tervalo::platform
