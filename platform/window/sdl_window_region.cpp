// sdl_window_region.cpp -- a window's region as its X11 shape (the SHAPE extension, as a shaped window uses),
// reached through dlopen so the link line needs no X library; other video drivers show the whole window.
#include <SDL_syswm.h>
#include <dlfcn.h>

#include <algorithm>
#include <vector>

#include "platform/sdl/sdl_api.h"
#include "platform/window/window_backend.h"

#include <X11/Xlib.h>

namespace tervalo::platform {
namespace {

constexpr int kShapeBounding = 0, kShapeSet = 0, kUnsorted = 0;

struct ShapeCalls {
  bool loaded = false;
  void (*CombineRectangles)(Display*, Window, int, int, int, XRectangle*, int, int, int) = nullptr;
  void (*CombineMask)(Display*, Window, int, int, int, Pixmap, int) = nullptr;
  int (*Flush)(Display*) = nullptr;

  bool Load() {
    if (loaded) return CombineRectangles != nullptr;
    loaded = true;
    void* xext = dlopen("libXext.so.6", RTLD_NOW);
    void* x11 = dlopen("libX11.so.6", RTLD_NOW);
    if (xext == nullptr || x11 == nullptr) return false;
    CombineMask = reinterpret_cast<decltype(CombineMask)>(dlsym(xext, "XShapeCombineMask"));
    Flush = reinterpret_cast<decltype(Flush)>(dlsym(x11, "XFlush"));
    auto rectangles = reinterpret_cast<decltype(CombineRectangles)>(dlsym(xext, "XShapeCombineRectangles"));
    if (CombineMask == nullptr || Flush == nullptr) return false;
    CombineRectangles = rectangles;
    return CombineRectangles != nullptr;
  }
};

ShapeCalls g_shape;

}  // namespace

void SdlApplyWindowRegion(WindowRecord* window) {
  auto* native = static_cast<SDL_Window*>(window->native);
  if (native == nullptr || !g_shape.Load()) return;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(native, &info) || info.subsystem != SDL_SYSWM_X11) return;
  Display* display = info.info.x11.display;
  Window x_window = info.info.x11.window;
  if (!window->has_region) {
    g_shape.CombineMask(display, x_window, kShapeBounding, 0, 0, 0 /* None: the whole window */, kShapeSet);
  } else {
    std::vector<XRectangle> rects;
    for (const RECT& r : window->region) {
      if (r.right <= r.left || r.bottom <= r.top) continue;
      // X keeps 16-bit places and sizes: a larger rectangle is cut to what X can hold.
      int left = std::clamp(r.left, -32768, 32767), top = std::clamp(r.top, -32768, 32767);
      int right = std::clamp(r.right, left, left + 65535), bottom = std::clamp(r.bottom, top, top + 65535);
      rects.push_back({static_cast<short>(left), static_cast<short>(top), static_cast<unsigned short>(right - left),
                       static_cast<unsigned short>(bottom - top)});
    }
    g_shape.CombineRectangles(display, x_window, kShapeBounding, 0, 0, rects.data(), static_cast<int>(rects.size()),
                              kShapeSet, kUnsorted);
  }
  g_shape.Flush(display);
}

}  // namespace tervalo::platform
