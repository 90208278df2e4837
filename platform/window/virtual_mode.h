// virtual_mode.h -- full screen without changing the display: the mode a program asked for is kept virtual,
// its window covers the desktop, presents scale the screen into it and the mouse is mapped back.
#pragma once

#include <vector>

#include "platform/window/display.h"

namespace tervalo::platform {

// The virtual mode while full screen is on (active false on the desktop).
struct VirtualMode {
  bool active;
  DEVMODEA mode;
};
VirtualMode CurrentVirtualMode();
void SetVirtualMode(const DEVMODEA* mode);  // null: back to the desktop

// The modes offered: every size of the display's own modes, then 512x384, 640x480, 800x600 and 1024x768
// where they fit on the desktop; each at 16 and then 32 bits, at the desktop's refresh rate.
std::vector<DEVMODEA> OfferedModes(const DEVMODEA& desktop, const std::vector<DEVMODEA>& display_modes);

// Where a screen of `width` x `height` lies in a window of `window_width` x `window_height`: centred at the
// largest whole scale that fits (at least 1).
struct ScreenPlacement {
  int x, y, scale;
};
ScreenPlacement PlaceScreen(int width, int height, int window_width, int window_height);

// Where `sdl_window` (an SDL_Window*) really lies on the display, in desktop pixels: its drawable's size, which
// is not always the size SDL reports for a full-screen window. The second is false unless it is full screen.
bool WindowOnDesktop(void* sdl_window, RECT* rect);
bool FullScreenWindowOnDesktop(void* sdl_window, RECT* rect);

// Makes `sdl_window` full screen on its display, or windowed again. SDL asks the window manager for it; with
// none running (a session started with only the program) nobody would, so the X window is put on the display's
// bounds, or back where SDL holds it, directly.
void SetFullScreenOnDesktop(void* sdl_window, bool full_screen);

// The placement of the virtual screen in `window` while the window is full screen for the virtual mode (from
// the window's real size; headless, a shown window without a caption is the full-screen one); false when no
// virtual mode is on or the window is not full screen. The presents of both paths and the mouse go through it.
bool VirtualScreenPlacementOf(HWND window, ScreenPlacement* placement);

// A rectangle of the virtual screen's pixels in the window's pixels under that placement.
RECT PlaceOnWindow(const ScreenPlacement& placement, const RECT& rect);

// A window point back in screen pixels under that placement.
POINT MapToScreen(const ScreenPlacement& placement, int x, int y);

// The same, clamped onto a screen of `width` x `height`: a point over the black bars around the screen, or
// outside the window, gives the nearest edge pixel.
POINT MapOntoScreen(const ScreenPlacement& placement, int width, int height, int x, int y);

// A desktop point in the virtual screen's pixels, for a full-screen window at `window` (desktop pixels).
POINT DesktopPointOnVirtualScreen(const DEVMODEA& mode, const RECT& window, POINT point);

}  // namespace tervalo::platform
