// x11_capture.h -- reading a window's pixels and properties back from the X server, for the tests that run
// under Xvfb.
#pragma once

#include <dlfcn.h>

// Xlib's macros (None, Bool...) clash with GoogleTest's names, so include this header last.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xutil.h>

namespace tervalo::testing {

// libX11 is reached through dlopen so that the engine's link line stays as it is.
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
  int (*GetGeometry)(Display*, Drawable, Window*, int*, int*, unsigned*, unsigned*, unsigned*, unsigned*) = nullptr;
  int (*MoveResizeWindow)(Display*, Window, int, int, unsigned, unsigned) = nullptr;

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
    GetGeometry = reinterpret_cast<decltype(GetGeometry)>(dlsym(library, "XGetGeometry"));
    MoveResizeWindow = reinterpret_cast<decltype(MoveResizeWindow)>(dlsym(library, "XMoveResizeWindow"));
    return OpenDisplay && CloseDisplay && Sync && GetImage && InternAtom && GetWindowProperty && Free && GetGeometry &&
           MoveResizeWindow;
  }
};

// The X window behind an SDL window; 0 when it is not on SDL's X11 driver.
inline Window XWindowOf(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
  return info.info.x11.window;
}

}  // namespace tervalo::testing
