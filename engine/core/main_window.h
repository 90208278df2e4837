// main_window.h -- the main window: its creation (resetting SystemState), its procedure and its destruction.
#pragma once

#include "platform/window/window.h"

namespace tervalo {

inline constexpr const char* DEFAULT_CLASS_NAME = "K406152R";
inline constexpr const char* DEFAULT_WINDOW_TITLE = "Tervalo";

// Private message ids of the engine's own window.
inline constexpr platform::UINT MSG_INPUT_FLAG_A = 0x046F;
inline constexpr platform::UINT MSG_INPUT_FLAG_B = 0x0470;
inline constexpr platform::UINT MSG_SOCKET_EVENT = 0x0505;

// The window class is named after the title (or the default) unless a name was set.
void ChooseMainWindowClassName();
int CreateMainWindow();
int DestroyMainWindow();
platform::LRESULT MainWindowProc(platform::HWND window, platform::UINT message, platform::WPARAM wParam,
                                 platform::LPARAM lParam);

// Timer-test bound: at most this many pairs of clock reads (a virtual clock may never move).
inline constexpr int TIMER_TEST_READ_LIMIT = 100000;

}  // namespace tervalo
