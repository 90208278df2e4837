// sdl_screen_output.cpp -- shows the window's picture through the SDL2 window surface.
#include <SDL.h>

#include <cstring>

#include "platform/gdi/screen_output.h"
#include "platform/window/window.h"

namespace tervalo::platform {

namespace {
// The window handle is the window stand-in's record; SDL's window lies behind it.
SDL_Window* SdlWindowOf(void* window) {
  return static_cast<SDL_Window*>(GetNativeWindow(static_cast<HWND>(window)));
}
}  // namespace

bool SdlWindowClientSize(void* window, int* width, int* height) {
  SDL_Window* sdl_window = SdlWindowOf(window);
  if (sdl_window == nullptr) return false;
  SDL_GetWindowSize(sdl_window, width, height);
  return *width > 0 && *height > 0;
}

bool SdlOpenWindowRows(void* window, WindowRows* rows) {
  SDL_Window* sdl_window = SdlWindowOf(window);
  if (sdl_window == nullptr) return false;
  SDL_Surface* surface = SDL_GetWindowSurface(sdl_window);
  if (surface == nullptr || (surface->format->format != SDL_PIXELFORMAT_RGB888 &&
                             surface->format->format != SDL_PIXELFORMAT_ARGB8888)) {
    return false;
  }
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
  *rows = WindowRows{surface->w, surface->h, surface->pitch / 4, static_cast<uint32_t*>(surface->pixels)};
  return true;
}

void SdlCloseWindowRows(void* window, int top, int bottom) {
  SDL_Window* sdl_window = SdlWindowOf(window);
  SDL_Surface* surface = sdl_window != nullptr ? SDL_GetWindowSurface(sdl_window) : nullptr;
  if (surface == nullptr) return;
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  if (top >= bottom) return;
  SDL_Rect rect{0, top, surface->w, bottom - top};
  SDL_UpdateWindowSurfaceRects(sdl_window, &rect, 1);
}

void SdlPresentPicture(void* window, const WindowPicture& picture, int top, int bottom) {
  SDL_Window* sdl_window = SdlWindowOf(window);
  if (sdl_window == nullptr) return;
  SDL_Surface* surface = SDL_GetWindowSurface(sdl_window);
  if (surface == nullptr) return;
  int width = picture.width < surface->w ? picture.width : surface->w;
  if (bottom > surface->h) bottom = surface->h;
  if (width <= 0 || top >= bottom) return;
  if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
  const uint32_t* source = picture.pixels + static_cast<size_t>(top) * picture.width;
  uint8_t* destination = static_cast<uint8_t*>(surface->pixels) + static_cast<size_t>(top) * surface->pitch;
  if (surface->format->format == SDL_PIXELFORMAT_RGB888 || surface->format->format == SDL_PIXELFORMAT_ARGB8888) {
    for (int y = top; y < bottom; ++y) {
      std::memcpy(destination, source, static_cast<size_t>(width) * 4);
      source += picture.width;
      destination += surface->pitch;
    }
  } else {
    SDL_ConvertPixels(width, bottom - top, SDL_PIXELFORMAT_RGB888, source, picture.width * 4,
                      surface->format->format, destination, surface->pitch);
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  SDL_Rect rect{0, top, width, bottom - top};
  SDL_UpdateWindowSurfaceRects(sdl_window, &rect, 1);
}

}  // namespace tervalo::platform
