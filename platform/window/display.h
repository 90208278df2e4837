// display.h -- the desktop, the display modes, mode changes (answered with WM_DISPLAYCHANGE) and the screen saver.
#pragma once

#include <string>

#include "platform/window/window.h"

namespace tervalo::platform {

// Reaches the display windows will be shown on; false, with the reason, when there is none to show them
// (the real backend never picks an invisible one by itself). Always true headless.
bool OpenDisplay(std::string* reason);

inline constexpr int SM_CXSCREEN = 0, SM_CYSCREEN = 1;
int GetSystemMetrics(int index);
// Bytes per pixel x 8: an X desktop of depth 24 counts as 32 bits.
int GetDesktopColorBits();

struct DEVMODEA {
  int width, height, bits, refresh_rate;
};
// Entry index of the display's modes; 0 past the end.
int EnumDisplaySettingsA(int index, DEVMODEA* mode);

inline constexpr int DISP_CHANGE_SUCCESSFUL = 0, DISP_CHANGE_FAILED = -1;
// Sets the mode for full-screen windows, or with null returns to the desktop; every window then gets
// WM_DISPLAYCHANGE (wParam the colour bits, lParam width | height << 16).
int ChangeDisplaySettingsA(const DEVMODEA* mode);

inline constexpr UINT SPI_GETSCREENSAVEACTIVE = 16, SPI_SETSCREENSAVEACTIVE = 17;
// The two screen-saver actions; get writes an int through the pointer.
int SystemParametersInfoA(UINT action, UINT value, void* result, UINT update_flags);

}  // namespace tervalo::platform
