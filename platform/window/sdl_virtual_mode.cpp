// sdl_virtual_mode.cpp -- where the virtual full-screen mode's screen lies in an SDL window covering the desktop.
#include <SDL.h>

#include "platform/window/virtual_mode.h"

namespace tervalo::platform {

bool VirtualScreenPlacement(void* sdl_window, ScreenPlacement* placement) {
  auto* window = static_cast<SDL_Window*>(sdl_window);
  VirtualMode virtual_mode = CurrentVirtualMode();
  if (!virtual_mode.active || window == nullptr ||
      (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != SDL_WINDOW_FULLSCREEN_DESKTOP) {
    return false;
  }
  int width = 0, height = 0;
  SDL_GetWindowSize(window, &width, &height);
  *placement = PlaceScreen(virtual_mode.mode.width, virtual_mode.mode.height, width, height);
  return true;
}

}  // namespace tervalo::platform
