// layered_window_x11_test.cpp -- a layered main window under a real X server: the window's shape (the SHAPE
// extension, read back through libXext) has holes exactly where the screen holds the transparent colour.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "engine/core/system_state.h"
#include "engine/graphics/draw_state.h"
#include "engine/graphics/graphics_state.h"
#include "engine/image/memimg.h"
#include "engine/tervalo.h"
#include "platform/backend.h"
#include "platform/window/window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace tervalo::testing {
namespace {

// libX11 and libXext are reached through dlopen so that the engine's link line stays as it is.
struct ShapeReader {
  void* x11 = nullptr;
  void* xext = nullptr;
  Display* (*OpenDisplay)(const char*) = nullptr;
  int (*CloseDisplay)(Display*) = nullptr;
  int (*Sync)(Display*, int) = nullptr;
  int (*Free)(void*) = nullptr;
  XRectangle* (*GetRectangles)(Display*, Window, int, int*, int*) = nullptr;

  bool Load() {
    x11 = dlopen("libX11.so.6", RTLD_NOW);
    xext = dlopen("libXext.so.6", RTLD_NOW);
    if (x11 == nullptr || xext == nullptr) return false;
    OpenDisplay = reinterpret_cast<decltype(OpenDisplay)>(dlsym(x11, "XOpenDisplay"));
    CloseDisplay = reinterpret_cast<decltype(CloseDisplay)>(dlsym(x11, "XCloseDisplay"));
    Sync = reinterpret_cast<decltype(Sync)>(dlsym(x11, "XSync"));
    Free = reinterpret_cast<decltype(Free)>(dlsym(x11, "XFree"));
    GetRectangles = reinterpret_cast<decltype(GetRectangles)>(dlsym(xext, "XShapeGetRectangles"));
    return OpenDisplay && CloseDisplay && Sync && Free && GetRectangles;
  }
};

TEST(LayeredWindowTest, TheWindowsShapeHasHolesExactlyAtTheKey) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  ShapeReader reader;
  ASSERT_TRUE(reader.Load());
  setenv("SDL_VIDEODRIVER", "x11", 1);
  platform::SetBackend(platform::Backend::Sdl);
  ASSERT_EQ(RequestScreenMode(64, 48, 16, 60), 0);
  ChangeWindowMode(1);
  g_SystemState.settings.layered = 1;
  ASSERT_EQ(StartUpEngine(), 0);
  SelectDrawTarget(DRAW_TARGET_BACK);
  g_DrawState.transparent_color = 0xFF00FF;
  // A picture with holes: a key-coloured frame, a key-coloured square inside and some single key pixels.
  MEMIMG* screen = g_GraphicsState.software_screen;
  auto pixel = [&](int x, int y) -> uint16_t& {
    return *reinterpret_cast<uint16_t*>(screen->pixels + y * screen->body->pitch + x * 2);
  };
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) {
      bool key = x < 2 || y < 3 || x >= 60 || (x >= 20 && x < 30 && y >= 10 && y < 25) || (x * 7 + y * 3) % 23 == 0;
      pixel(x, y) = key ? 0xF81F : static_cast<uint16_t>(0x07E0 + x);
    }
  for (int i = 0; i < 3; ++i) {
    ProcessFrameEvents();
    ASSERT_EQ(PresentScreen(), 0);
  }

  auto* window = static_cast<SDL_Window*>(platform::GetNativeWindow(GetMainHwnd()));
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(SDL_IsShapedWindow(window));
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  ASSERT_TRUE(SDL_GetWindowWMInfo(window, &info));
  Display* display = reader.OpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  int frame = g_SystemState.run.frame_top > 0 ? g_SystemState.run.frame_top : 0;
  int height = 48 + frame;
  std::vector<int> opaque(static_cast<size_t>(64 * height), 0);
  for (int y = frame; y < height; ++y)
    for (int x = 0; x < 64; ++x) opaque[static_cast<size_t>(y * 64 + x)] = pixel(x, y - frame) != 0xF81F ? 1 : 0;
  auto read_shape = [&] {
    // SDL's own connection first: once it has synced, the server has done everything SDL sent it.
    reader.Sync(info.info.x11.display, 0);
    reader.Sync(display, 0);
    int count = 0;
    int ordering = 0;
    XRectangle* rects = reader.GetRectangles(display, info.info.x11.window, 0 /* ShapeBounding */, &count, &ordering);
    std::vector<int> shown(static_cast<size_t>(64 * height), 0);
    for (int i = 0; i < count; ++i)
      for (int y = rects[i].y; y < rects[i].y + rects[i].height; ++y)
        for (int x = rects[i].x; x < rects[i].x + rects[i].width; ++x)
          if (x >= 0 && x < 64 && y >= 0 && y < height) shown[static_cast<size_t>(y * 64 + x)] = 1;
    if (rects != nullptr) reader.Free(rects);
    return shown;
  };
  // A loaded X server may take its time over a new window: frames go on until the shape is there, or a
  // generous deadline passes.
  std::vector<int> shown = read_shape();
  for (int round = 0; round < 400 && shown != opaque; ++round) {
    ProcessFrameEvents();
    ASSERT_EQ(PresentScreen(), 0);
    usleep(50000);
    shown = read_shape();
  }
  int wrong = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < 64; ++x) {
      size_t at = static_cast<size_t>(y * 64 + x);
      if (shown[at] != opaque[at] && ++wrong < 5)
        ADD_FAILURE() << "pixel " << x << "," << y << (opaque[at] != 0 ? " is a hole" : " is shown");
    }
  EXPECT_EQ(wrong, 0);
  reader.CloseDisplay(display);
  ShutDownEngine();
  g_SystemState.settings.layered = 0;
}

}  // namespace
}  // namespace tervalo::testing
