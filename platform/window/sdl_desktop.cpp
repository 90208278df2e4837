// sdl_desktop.cpp -- cursor, clipboard, display modes and screen saver over SDL2.
#include "platform/sdl/sdl_api.h"
#include "platform/window/sdl_video.h"
#include "platform/window/virtual_mode.h"
#include "platform/window/window_backend.h"

namespace tervalo::platform {
namespace {

void ShowCursorState(bool visible) {
  if (EnsureSdlVideo()) SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

void CursorPosition(POINT* point) {
  *point = {0, 0};
  if (EnsureSdlVideo()) SDL_GetGlobalMouseState(&point->x, &point->y);
}

void GrabWindow(WindowRecord* window, void* data) {
  if (window->native != nullptr) SDL_SetWindowMouseGrab(static_cast<SDL_Window*>(window->native), data != nullptr ? SDL_TRUE : SDL_FALSE);
}

void ClipCursorTo(const RECT* rect) {
  // SDL grabs to a window rather than a rectangle; the engine only ever clips to its client area.
  ForEachWindow(GrabWindow, const_cast<RECT*>(rect));
}

bool ClipboardText(std::string* utf8) {
  if (!EnsureSdlVideo() || SDL_HasClipboardText() != SDL_TRUE) return false;
  char* text = SDL_GetClipboardText();
  if (text == nullptr) return false;
  *utf8 = text;
  SDL_free(text);
  return true;
}

bool SetClipboard(const std::string& utf8) { return EnsureSdlVideo() && SDL_SetClipboardText(utf8.c_str()) == 0; }

void FromSdl(const SDL_DisplayMode& sdl, DEVMODEA* mode) {
  *mode = {sdl.w, sdl.h, static_cast<int>(SDL_BYTESPERPIXEL(sdl.format)) * 8, sdl.refresh_rate};
}

void DesktopMode(DEVMODEA* mode) {
  *mode = {640, 480, 32, 60};
  SDL_DisplayMode sdl{};
  if (EnsureSdlVideo() && SDL_GetDesktopDisplayMode(0, &sdl) == 0) FromSdl(sdl, mode);
}

bool DisplayMode(int index, DEVMODEA* mode) {
  SDL_DisplayMode sdl{};
  if (!EnsureSdlVideo() || index >= SDL_GetNumDisplayModes(0) || SDL_GetDisplayMode(0, index, &sdl) != 0) return false;
  FromSdl(sdl, mode);
  return true;
}

// Full screen covers the desktop and never switches the display (a killed program cannot leave it
// changed, and Wayland has no switch): the mode stays virtual and presents scale into the window.
void ApplyMode(WindowRecord* window, void* data) {
  auto* sdl_window = static_cast<SDL_Window*>(window->native);
  if (sdl_window == nullptr) return;
  if (data == nullptr) {
    SetFullScreenOnDesktop(sdl_window, false);
    return;
  }
  if ((window->style & WS_CAPTION) == WS_CAPTION) return;  // a window-mode window keeps the desktop
  SetFullScreenOnDesktop(sdl_window, true);
}

bool ChangeDisplayMode(const DEVMODEA* mode) {
  if (!EnsureSdlVideo()) return false;
  ForEachWindow(ApplyMode, const_cast<DEVMODEA*>(mode));
  return true;
}

void ScreenSaver(bool active) {
  if (!EnsureSdlVideo()) return;
  if (active) {
    SDL_EnableScreenSaver();
  } else {
    SDL_DisableScreenSaver();
  }
}

}  // namespace

const DesktopBackend& SdlDesktopBackend() {
  static const DesktopBackend backend{ShowCursorState, CursorPosition, ClipCursorTo,      ClipboardText, SetClipboard,
                                      DesktopMode,     DisplayMode,    ChangeDisplayMode, ScreenSaver};
  return backend;
}

}  // namespace tervalo::platform
