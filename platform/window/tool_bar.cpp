// tool_bar.cpp -- tool-bar windows: a window record with a button list, fitted to its parent's width on WM_SIZE.
#include "platform/window/tool_bar.h"

#include <map>
#include <mutex>
#include <vector>

namespace tervalo::platform {
namespace {

// Every tool bar shares this class name. CreateToolBarWindow registers it on each call, and from
// the second call on RegisterClassExA returns 0 for the duplicate name; that result is ignored.
constexpr char kClassName[] = "TervaloToolBar";

// Per-tool-bar state, keyed by the tool bar's handle in g_tool_bars. Buttons keep insertion order,
// and that order gives the indices that TB_DELETEBUTTON and ClickToolBarButton use.
struct ToolBar {
  HWND parent;
  int height;
  std::vector<TBBUTTON> buttons;
};

std::mutex g_tool_bar_mutex;
std::map<HWND, ToolBar> g_tool_bars;

// Makes the tool bar as wide as the parent's client area, at the origin. For example, a parent of
// 800x600 and a height of 28 give (0,0,800,28). SWP_NOZORDER makes SetWindowPos ignore HWND_TOP.
// If the parent is gone, nothing changes.
void FitToParent(HWND tool_bar, const ToolBar& data) {
  RECT client{};
  if (GetClientRect(data.parent, &client) == 0) return;
  SetWindowPos(tool_bar, HWND_TOP, 0, 0, client.right - client.left, data.height, SWP_NOZORDER);
}

// A message for a handle with no entry returns 0. WM_CREATE is one such message, because
// CreateToolBarWindow adds the entry only after CreateMessageWindowA has sent it.
LRESULT ToolBarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  std::unique_lock<std::mutex> lock(g_tool_bar_mutex);
  auto it = g_tool_bars.find(window);
  if (it == g_tool_bars.end()) return 0;
  ToolBar& data = it->second;
  switch (message) {
    // Appends wParam buttons from the array. Adding 3 and then 2 gives indices 0 to 4.
    case TB_ADDBUTTONSA: {
      auto* buttons = reinterpret_cast<const TBBUTTON*>(lParam);
      if (buttons == nullptr) return 0;
      data.buttons.insert(data.buttons.end(), buttons, buttons + wParam);
      return 1;
    }
    // Later buttons move down one index. Deleting index 1 of 5 turns old index 2 into index 1.
    case TB_DELETEBUTTON:
      if (wParam >= data.buttons.size()) return 0;
      data.buttons.erase(data.buttons.begin() + static_cast<std::ptrdiff_t>(wParam));
      return 1;
    case TB_BUTTONCOUNT:
      return static_cast<LRESULT>(data.buttons.size());
    // Works from a copy with the lock dropped. The map entry can be erased by WM_DESTROY while
    // FitToParent runs, so a reference into the map could be left pointing at nothing.
    case WM_SIZE: {
      ToolBar copy = data;
      lock.unlock();
      FitToParent(window, copy);
      return 0;
    }
    case WM_DESTROY:
      g_tool_bars.erase(it);
      return 0;
    default:
      return 0;
  }
}

}  // namespace

// A height of 0 is accepted. The tool bar is a message-only window, so it gets no native window
// and no instance lock.
HWND CreateToolBarWindow(HWND parent, int height) {
  if (IsWindow(parent) == 0 || height < 0) return nullptr;
  WNDCLASSEXA window_class{0, ToolBarProc, kClassName};
  RegisterClassExA(&window_class);  // once; later calls find it registered
  HWND tool_bar = CreateMessageWindowA(kClassName);
  if (tool_bar == nullptr) return nullptr;
  ToolBar data{parent, height, {}};
  {
    std::lock_guard<std::mutex> lock(g_tool_bar_mutex);
    g_tool_bars[tool_bar] = data;
  }
  FitToParent(tool_bar, data);
  return tool_bar;
}

// Reads parent and command under the lock, then posts with the lock released. Only the low 16 bits
// of the command id reach wParam, so 0x12345 is sent as 0x2345. lParam carries the tool bar's
// handle. The return value is PostMessageA's.
int ClickToolBarButton(HWND tool_bar, int index) {
  HWND parent = nullptr;
  int command = 0;
  {
    std::lock_guard<std::mutex> lock(g_tool_bar_mutex);
    auto it = g_tool_bars.find(tool_bar);
    if (it == g_tool_bars.end() || index < 0 || index >= static_cast<int>(it->second.buttons.size())) return 0;
    const TBBUTTON& button = it->second.buttons[static_cast<size_t>(index)];
    if ((button.fsStyle & BTNS_SEP) != 0 || (button.fsState & TBSTATE_ENABLED) == 0) return 0;
    parent = it->second.parent;
    command = button.idCommand;
  }
  return PostMessageA(parent, WM_COMMAND, static_cast<WPARAM>(command & 0xFFFF), reinterpret_cast<LPARAM>(tool_bar));
}

}  // namespace tervalo::platform
