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
// Entry index of the modes offered (the display's sizes and the classic ones that fit, at 16 and 32 bits,
// virtual_mode.h); 0 past the end.
int EnumDisplaySettingsA(int index, DEVMODEA* mode);

inline constexpr int DISP_CHANGE_SUCCESSFUL = 0, DISP_CHANGE_FAILED = -1, DISP_CHANGE_BADMODE = -2;
inline constexpr uint32_t CDS_FULLSCREEN = 0x4;
// Sets the mode for full-screen windows, or with null returns to the desktop; every window then gets
// WM_DISPLAYCHANGE (wParam the colour bits, lParam width | height << 16). The display itself is never
// switched: the mode stays virtual (virtual_mode.h) and the desktop and screen size report it. A mode not
// in the list of EnumDisplaySettingsA gives DISP_CHANGE_BADMODE. Both flags (0, CDS_FULLSCREEN) do the same.
int ChangeDisplaySettingsA(const DEVMODEA* mode, uint32_t flags = 0);

inline constexpr UINT SPI_GETSCREENSAVEACTIVE = 16, SPI_SETSCREENSAVEACTIVE = 17;
// The two screen-saver actions; get writes an int through the pointer.
int SystemParametersInfoA(UINT action, UINT value, void* result, UINT update_flags);

}  // namespace tervalo::platform
