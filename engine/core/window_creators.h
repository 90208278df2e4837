// window_creators.h -- makers of the window's menu bar, tool bar and region, which nothing in the engine or the
// game makes: they let tests reach the menu, tool-bar and region paths of the window procedure.
#pragma once

#include "engine/core/system_state.h"

namespace tervalo {

// Before start-up: the main window gets this menu bar (the engine destroys it with the window).
int SetMainWindowMenu(platform::HMENU menu);
// Before start-up: the main window shows only this region (the engine deletes it with the window).
int SetMainWindowRegion(platform::HRGN region);
// Gives the live main window a tool bar `height` pixels high with the buttons (their ids become commands
// TOOL_BAR_COMMAND_BASE + id); 0, or -1 without a window, with a tool bar already, or with more than
// TOOL_BAR_BUTTON_LIMIT buttons.
int CreateMainToolBar(const ToolBarButton* buttons, int count, int height);

}  // namespace tervalo
