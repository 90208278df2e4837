// sdl_screen_output.cpp -- shows the window's picture through the SDL2 window surface.
#include <algorithm>
#include <cstring>

#include "platform/gdi/brush.h"
#include "platform/gdi/screen_output.h"
#include "platform/sdl/sdl_api.h"
#include "platform/window/virtual_mode.h"
#include "platform/window/window.h"

namespace tervalo::platform {

namespace {
// In a full-screen window the virtual screen is shown centred at its largest whole scale on black.
bool PresentScaledToVirtualMode(void* window, SDL_Window* sdl_window, SDL_Surface* surface,
                                const WindowPicture& picture) {
  ScreenPlacement place{};
  if (!VirtualScreenPlacementOf(static_cast<HWND>(window), &place)) return false;
  VirtualMode virtual_mode = CurrentVirtualMode();
  int width = std::min(picture.width, virtual_mode.mode.width);
  int height = std::min(picture.height, virtual_mode.mode.height);
  if (width <= 0 || height <= 0) return false;
  SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(picture.pixels, width, height, 32, picture.width * 4,
                                                           SDL_PIXELFORMAT_RGB888);
  if (source == nullptr) return false;
  SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
  SDL_Rect to{place.x, place.y, width * place.scale, height * place.scale};
  SDL_BlitScaled(source, nullptr, surface, &to);
  SDL_FreeSurface(source);
  SDL_UpdateWindowSurface(sdl_window);
  return true;
}

// The window handle is the window stand-in's record; SDL's window lies behind it.
SDL_Window* SdlWindowOf(void* window) {
  return static_cast<SDL_Window*>(GetNativeWindow(static_cast<HWND>(window)));
}

bool SdlWindowClientSize(void* window, int* width, int* height) {
  SDL_Window* sdl_window = SdlWindowOf(window);
  if (sdl_window == nullptr) return false;
  SDL_GetWindowSize(sdl_window, width, height);
  return *width > 0 && *height > 0;
}

// Counts the size changes of any window (SDL makes a resized window's surface anew) and the fills that wrote
// into a surface behind the present's back.
Uint32 g_size_changes = 0;

int CountSizeChange(void*, SDL_Event* event) {
  if (event->type == SDL_WINDOWEVENT && (event->window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                                         event->window.event == SDL_WINDOWEVENT_RESIZED)) {
    ++g_size_changes;
  }
  return 0;
}

bool SdlOpenWindowRows(void* window, WindowRows* rows) {
  static bool watching = false;
  if (!watching) {
    SDL_AddEventWatch(CountSizeChange, nullptr);
    watching = true;
  }
  SDL_Window* sdl_window = SdlWindowOf(window);
  ScreenPlacement placement{};
  // A full-screen window shows the virtual screen scaled: that goes through the kept picture.
  if (sdl_window == nullptr || VirtualScreenPlacementOf(static_cast<HWND>(window), &placement)) return false;
  SDL_Surface* surface = SDL_GetWindowSurface(sdl_window);
  if (surface == nullptr || (surface->format->format != SDL_PIXELFORMAT_RGB888 &&
                             surface->format->format != SDL_PIXELFORMAT_ARGB8888)) {
    return false;
  }
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
  // Window ids are never reused in a process, so a new window is a new lineage even at an old address.
  uint64_t lineage = static_cast<uint64_t>(SDL_GetWindowID(sdl_window)) << 32 | g_size_changes;
  *rows = WindowRows{surface->w, surface->h, surface->pitch / 4, static_cast<uint32_t*>(surface->pixels), lineage};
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

void SdlFillWindowRect(void* window, const RECT& rect, uint32_t color) {
  SDL_Window* sdl_window = SdlWindowOf(window);
  // A GL window's pixels are its context's; the device clears them itself.
  if (sdl_window == nullptr || (SDL_GetWindowFlags(sdl_window) & SDL_WINDOW_OPENGL) != 0) return;
  SDL_Surface* surface = SDL_GetWindowSurface(sdl_window);
  if (surface == nullptr) return;
  SDL_Rect area{rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
  SDL_FillRect(surface, &area, SDL_MapRGB(surface->format, color & 0xFF, color >> 8 & 0xFF, color >> 16 & 0xFF));
  SDL_UpdateWindowSurfaceRects(sdl_window, &area, 1);
  // Rows kept from an earlier present no longer match the surface.
  ++g_size_changes;
}

void SdlPresentPicture(void* window, const WindowPicture& picture, int top, int bottom) {
  SDL_Window* sdl_window = SdlWindowOf(window);
  if (sdl_window == nullptr) return;
  SDL_Surface* surface = SDL_GetWindowSurface(sdl_window);
  if (surface == nullptr) return;
  if (PresentScaledToVirtualMode(window, sdl_window, surface, picture)) return;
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

}  // namespace

const ScreenOutputBackend& SdlScreenOutputBackend() {
  static const ScreenOutputBackend backend = {
      .open_window_rows = SdlOpenWindowRows,
      .close_window_rows = SdlCloseWindowRows,
      .window_client_size = SdlWindowClientSize,
      .present_picture = SdlPresentPicture,
      .fill_window_rect = SdlFillWindowRect,
  };
  return backend;
}

}  // namespace tervalo::platform
