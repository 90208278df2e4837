// screenshot_test.cpp -- under an X display, the window's pixels equal the software screen, widened once.
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "engine/core/system_state.h"
#include "engine/graphics/graphics_state.h"
#include "engine/image/memimg.h"
#include "engine/tervalo.h"
#include "platform/backend.h"
#include "platform/gdi/screen_output.h"
#include "platform/window/window.h"
#include "tests/graphics/test_scene.h"
// Last: Xlib's macros clash with GoogleTest's names.
#include "tests/support/x11_window.h"

namespace tervalo::testing {
namespace {

using x11_support::X11;

TEST(ScreenshotTest, WindowShowsTheSoftwareScreenPixelForPixel) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  X11 x11;
  ASSERT_TRUE(x11.Load());
  setenv("SDL_VIDEODRIVER", "x11", 1);
  platform::SetBackend(platform::Backend::Sdl);
  ASSERT_EQ(RequestScreenMode(64, 48, 16, 60), 0);
  ChangeWindowMode(1);
  ASSERT_EQ(StartUpEngine(), 0);

  char folder[] = "/tmp/screenshot_testXXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  SceneHandles handles;
  ASSERT_NO_FATAL_FAILURE(DrawScene(folder, &handles));
  for (int i = 0; i < 5; ++i) {
    ProcessFrameEvents();
    ASSERT_EQ(PresentScreen(), 0);
  }

  Window window = x11_support::MainXWindow();
  ASSERT_NE(window, 0u);
  Display* display = x11.OpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  x11.Sync(display, 0);
  XImage* shot = x11.GetImage(display, window, 0, 0, 64, 48, AllPlanes, ZPixmap);
  ASSERT_NE(shot, nullptr);

  const MEMIMG* screen = g_GraphicsState.software_screen;
  platform::BITMAPINFO rgb565{40, 1, -1, 1, 16, platform::BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}};
  int mismatches = 0;
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 64; ++x) {
      uint16_t pixel;
      std::memcpy(&pixel, screen->pixels + y * screen->body->pitch + x * 2, 2);
      unsigned long shown = XGetPixel(shot, x, y) & 0xFFFFFF;
      if (shown != platform::WidenToXrgb8888(pixel, &rgb565) && ++mismatches < 5) {
        ADD_FAILURE() << "pixel " << x << "," << y << " shows " << std::hex << shown;
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
  XDestroyImage(shot);
  x11.CloseDisplay(display);
  ShutDownEngine();
  for (const char* name : {"/sprite.png", "/sheet.bmp", "/photo.jpg"}) unlink((std::string(folder) + name).c_str());
  rmdir(folder);
}

}  // namespace
}  // namespace tervalo::testing
