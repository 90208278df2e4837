// x11_capture.h -- reading a window's pixels back from the X server, for the tests that run under Xvfb.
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

  bool Load() {
    library = dlopen("libX11.so.6", RTLD_NOW);
    if (library == nullptr) return false;
    OpenDisplay = reinterpret_cast<decltype(OpenDisplay)>(dlsym(library, "XOpenDisplay"));
    CloseDisplay = reinterpret_cast<decltype(CloseDisplay)>(dlsym(library, "XCloseDisplay"));
    Sync = reinterpret_cast<decltype(Sync)>(dlsym(library, "XSync"));
    GetImage = reinterpret_cast<decltype(GetImage)>(dlsym(library, "XGetImage"));
    return OpenDisplay && CloseDisplay && Sync && GetImage;
  }
};

}  // namespace tervalo::testing
