// sdl_virtual_mode.cpp -- where an SDL window really lies on the display, and making it cover the display.
#include <dlfcn.h>

#include <mutex>

#include "platform/sdl/sdl_api.h"
#include "platform/window/virtual_mode.h"

// Xlib's macros (None, Bool...) come with SDL_syswm.h: after every header of ours.
#include <SDL_syswm.h>

namespace tervalo::platform {

namespace {

// SDL gives a full-screen window the desktop's size as soon as it asks the window manager for it; with no window
// manager to grant it (Xvfb, kiosk sessions, some tiling managers) the X window keeps the size it was made with.
// So an X window's size and place are asked of the X server, through the libX11 that SDL has loaded.
struct XCalls {
  int (*get_geometry)(Display*, Drawable, Window*, int*, int*, unsigned*, unsigned*, unsigned*, unsigned*);
  int (*translate)(Display*, Window, Window, int, int, int*, int*, Window*);
  int (*get_attributes)(Display*, Window, XWindowAttributes*);
  int (*move_resize)(Display*, Window, int, int, unsigned, unsigned);
  int (*flush)(Display*);
};

const XCalls* LoadX() {
  static const XCalls calls = [] {
    XCalls c{};
    void* library = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (library == nullptr) return c;
    c.get_geometry = reinterpret_cast<decltype(c.get_geometry)>(dlsym(library, "XGetGeometry"));
    c.translate = reinterpret_cast<decltype(c.translate)>(dlsym(library, "XTranslateCoordinates"));
    c.get_attributes = reinterpret_cast<decltype(c.get_attributes)>(dlsym(library, "XGetWindowAttributes"));
    c.move_resize = reinterpret_cast<decltype(c.move_resize)>(dlsym(library, "XMoveResizeWindow"));
    c.flush = reinterpret_cast<decltype(c.flush)>(dlsym(library, "XFlush"));
    return c;
  }();
  return calls.get_geometry != nullptr && calls.translate != nullptr && calls.get_attributes != nullptr &&
                 calls.move_resize != nullptr && calls.flush != nullptr
             ? &calls
             : nullptr;
}

// SDL's X connection and window behind `window`; false off X11.
bool XWindowOf(SDL_Window* window, SDL_SysWMinfo* info, const XCalls** x11) {
  SDL_VERSION(&info->version);
  return SDL_GetWindowWMInfo(window, info) == SDL_TRUE && info->subsystem == SDL_SYSWM_X11 &&
         (*x11 = LoadX()) != nullptr;
}

bool AskXServer(SDL_Window* window, RECT* rect) {
  SDL_SysWMinfo info;
  const XCalls* x11 = nullptr;
  if (!XWindowOf(window, &info, &x11)) return false;
  Window root = 0, child = 0;
  int x = 0, y = 0;
  unsigned width = 0, height = 0, border = 0, depth = 0;
  Display* display = info.info.x11.display;
  if (x11->get_geometry(display, info.info.x11.window, &root, &x, &y, &width, &height, &border, &depth) == 0 ||
      x11->translate(display, info.info.x11.window, root, 0, 0, &x, &y, &child) == 0) {
    return false;
  }
  *rect = RECT{x, y, x + static_cast<int>(width), y + static_cast<int>(height)};
  return true;
}

// The last answer, until SDL reports any change of a window (a window manager's resize or move comes as one).
std::mutex g_mutex;
Uint32 g_known_window = 0;
RECT g_known_rect{};

int ForgetOnWindowEvent(void*, SDL_Event* event) {
  if (event->type == SDL_WINDOWEVENT) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_known_window = 0;
  }
  return 0;
}

}  // namespace

bool WindowOnDesktop(void* sdl_window, RECT* rect) {
  auto* window = static_cast<SDL_Window*>(sdl_window);
  if (window == nullptr) return false;
  Uint32 id = SDL_GetWindowID(window);
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (id != 0 && id == g_known_window) {
      *rect = g_known_rect;
      return true;
    }
  }
  if (!AskXServer(window, rect)) {
    int x = 0, y = 0, width = 0, height = 0;
    SDL_GetWindowPosition(window, &x, &y);
    if ((SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL) != 0) {
      SDL_GL_GetDrawableSize(window, &width, &height);
    } else {
      SDL_GetWindowSize(window, &width, &height);
    }
    *rect = RECT{x, y, x + width, y + height};
  }
  if (rect->right <= rect->left || rect->bottom <= rect->top) return false;
  // Watched anew with each answer kept: SDL drops its watches when its events stop.
  SDL_DelEventWatch(ForgetOnWindowEvent, nullptr);
  SDL_AddEventWatch(ForgetOnWindowEvent, nullptr);
  std::lock_guard<std::mutex> lock(g_mutex);
  g_known_window = id;
  g_known_rect = *rect;
  return true;
}

void SetFullScreenOnDesktop(void* sdl_window, bool full_screen) {
  auto* window = static_cast<SDL_Window*>(sdl_window);
  const Uint32 full = SDL_WINDOW_FULLSCREEN_DESKTOP;
  if (window == nullptr || ((SDL_GetWindowFlags(window) & full) == full) == full_screen) return;
  SDL_SetWindowFullscreen(window, full_screen ? full : 0);
  SDL_SysWMinfo info;
  const XCalls* x11 = nullptr;
  if (!XWindowOf(window, &info, &x11)) return;
  // A window manager is the one client that redirects the root window's children.
  Display* display = info.info.x11.display;
  XWindowAttributes root{};
  if (x11->get_attributes(display, DefaultRootWindow(display), &root) == 0 ||
      (root.all_event_masks & SubstructureRedirectMask) != 0) {
    return;
  }
  SDL_Rect bounds{};
  if (full_screen) {
    if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window), &bounds) != 0) return;
  } else {
    // Back where SDL holds the window: its windowed place and size.
    SDL_GetWindowPosition(window, &bounds.x, &bounds.y);
    SDL_GetWindowSize(window, &bounds.w, &bounds.h);
  }
  if (bounds.w <= 0 || bounds.h <= 0) return;
  x11->move_resize(display, info.info.x11.window, bounds.x, bounds.y, static_cast<unsigned>(bounds.w),
                   static_cast<unsigned>(bounds.h));
  x11->flush(display);
  std::lock_guard<std::mutex> lock(g_mutex);
  g_known_window = 0;
}

bool FullScreenWindowOnDesktop(void* sdl_window, RECT* rect) {
  auto* window = static_cast<SDL_Window*>(sdl_window);
  return window != nullptr &&
         (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP &&
         WindowOnDesktop(window, rect);
}

}  // namespace tervalo::platform
