// x11_window.h -- test support under an X display: libX11 reached through dlopen (so that the engine's link
// line stays as it is) and the X window behind the engine's main window.
#pragma once

#include <dlfcn.h>

#include "engine/core/system_state.h"
#include "platform/window/window.h"

// Xlib's macros (None, Bool...) clash with GoogleTest's names, so X comes after GoogleTest.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xutil.h>

namespace x11_support {

struct X11 {
  void* library = nullptr;
  Display* (*OpenDisplay)(const char*) = nullptr;
  int (*CloseDisplay)(Display*) = nullptr;
  int (*Sync)(Display*, int) = nullptr;
  XImage* (*GetImage)(Display*, Drawable, int, int, unsigned, unsigned, unsigned long, int) = nullptr;
  Atom (*InternAtom)(Display*, const char*, int) = nullptr;
  int (*GetWindowProperty)(Display*, Window, Atom, long, long, int, Atom, Atom*, int*, unsigned long*,
                           unsigned long*, unsigned char**) = nullptr;
  int (*Free)(void*) = nullptr;

  bool Load() {
    library = dlopen("libX11.so.6", RTLD_NOW);
    if (library == nullptr) return false;
    OpenDisplay = reinterpret_cast<decltype(OpenDisplay)>(dlsym(library, "XOpenDisplay"));
    CloseDisplay = reinterpret_cast<decltype(CloseDisplay)>(dlsym(library, "XCloseDisplay"));
    Sync = reinterpret_cast<decltype(Sync)>(dlsym(library, "XSync"));
    GetImage = reinterpret_cast<decltype(GetImage)>(dlsym(library, "XGetImage"));
    InternAtom = reinterpret_cast<decltype(InternAtom)>(dlsym(library, "XInternAtom"));
    GetWindowProperty = reinterpret_cast<decltype(GetWindowProperty)>(dlsym(library, "XGetWindowProperty"));
    Free = reinterpret_cast<decltype(Free)>(dlsym(library, "XFree"));
    return OpenDisplay && CloseDisplay && Sync && GetImage && InternAtom && GetWindowProperty && Free;
  }
};

// The X window of the engine's main window; 0 when it has none (not on SDL's X11 driver).
inline Window MainXWindow() {
  auto* window = static_cast<SDL_Window*>(tervalo::platform::GetNativeWindow(tervalo::GetMainHwnd()));
  if (window == nullptr) return 0;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
  return info.info.x11.window;
}

}  // namespace x11_support
