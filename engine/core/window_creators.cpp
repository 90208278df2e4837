// window_creators.cpp -- makers of the window's menu bar, tool bar and region for tests (nothing else makes them).
#include "engine/core/window_creators.h"

#include <vector>

#include "engine/core/window_mode.h"
#include "platform/window/tool_bar.h"

namespace tervalo {

using namespace platform;

// Only records the menu. menu_used becomes 1 for a non-null menu and 0 for null, and
// StoreWindowModeFlag and SetMenuBarVisible attach the menu only as that flag allows.
int SetMainWindowMenu(HMENU menu) {
  g_SystemState.settings.menu = menu;
  g_SystemState.settings.menu_used = menu != nullptr ? 1 : 0;
  return 0;
}

int SetMainWindowRegion(HRGN region) {
  g_SystemState.settings.window_region = region;
  return 0;
}

// Every check runs before the tool-bar window is made, so a refused call creates nothing.
// Separators get command 0; other buttons get TOOL_BAR_COMMAND_BASE + id, so id 3 becomes base +
// 3.
int CreateMainToolBar(const ToolBarButton* buttons, int count, int height) {
  WindowRunState& run = g_SystemState.run;
  HWND window = g_SystemState.main_window;
  if (window == nullptr || run.tool_bar != 0 || count < 0 || count > TOOL_BAR_BUTTON_LIMIT ||
      (count > 0 && buttons == nullptr))
    return -1;
  HWND tool_bar = CreateToolBarWindow(window, height);
  if (tool_bar == nullptr) return -1;
  std::vector<TBBUTTON> added;
  for (int i = 0; i < count; ++i) {
    bool separator = buttons[i].kind == TOOL_BAR_SEPARATOR;
    added.push_back(TBBUTTON{0, separator ? 0 : TOOL_BAR_COMMAND_BASE + buttons[i].id, TBSTATE_ENABLED,
                             separator ? BTNS_SEP : BTNS_BUTTON, 0, 0});
    run.tool_bar_buttons[i] = buttons[i];
    run.tool_bar_buttons[i].clicked = 0;
  }
  SendMessageA(tool_bar, TB_ADDBUTTONSA, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(added.data()));
  run.tool_bar_button_count = count;
  run.tool_bar_window = tool_bar;
  // Set before the resize because MeasureToolBarHeight reports 0 while tool_bar is 0, and
  // ApplyWindowClientSize adds that height to the window's bottom.
  run.tool_bar = 1;
  ApplyWindowClientSize();
  return 0;
}

}  // namespace tervalo
