// window_mode.h -- window mode and full screen, the window's styles, size and place, foreground, menu and tool bar.
#pragma once

#include "engine/core/engine_frame.h"
#include "engine/core/rect.h"
#include "platform/window/window.h"

namespace tervalo {

int StoreWindowModeFlag(int flag);
int ApplyWindowModeStyle();
int ApplyWindowClientSize();
int UpdateClientPlacement(platform::LPARAM move_lparam);
void ForceForegroundWindow(platform::HWND window, int topmost);
int GetClientRectBelowToolBar(RECT* rect);
int IsMenuBarWanted();
int SetMenuBarVisible(int show);
int UpdateMenuAutoDisplay();
int FindToolBarButton(int button_id);
int MeasureToolBarHeight();
int ClearToolBarButtons();
// A window-mode change asked for while a start, a recovery or another change ran: made now, outside them.
void RunDeferredWindowModeChange();

// How long a mode change waits for the display to report its change, in milliseconds.
inline constexpr int DISPLAY_CHANGE_WAIT_LIMIT = 2000;

}  // namespace tervalo
