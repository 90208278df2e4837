// window_paint_x11_test.cpp -- the main window under a real X server (run under xvfb-run) before graphics has
// drawn anything: it shows its background colour, and a region set before it was made is its X shape.
#include <dlfcn.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/core/frame_events.h"
#include "engine/core/main_window.h"
#include "engine/core/window_creators.h"
#include "engine/tervalo.h"
#include "engine_fixture.h"
#include "platform/window/region.h"

// Xlib's macros (None, Bool...) clash with GoogleTest's names, so X comes last.
#include "tests/support/x11_capture.h"

using namespace tervalo;
namespace pf = tervalo::platform;

namespace {

// The engine's window alone on the SDL backend over X: no graphics, so nothing is ever presented.
class WindowPaintTest : public EngineTest {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    ASSERT_TRUE(x11_.Load());
    EngineTest::SetUp();
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    saved_driver_ = driver != nullptr ? driver : "";
    had_driver_ = driver != nullptr;
    setenv("SDL_VIDEODRIVER", "x11", 1);
    saved_gl_ = pf::AreOpenGlWindows();
    pf::SetOpenGlWindows(false);
    pf::SetBackend(pf::Backend::Sdl);
    ASSERT_EQ(RequestScreenMode(64, 48, 16, 60), 0);
    g_SystemState.settings.run_always = 1;  // a shared Xvfb may give the focus to another client
    // Other programs on the machine may run the engine's window at the same time: a class of this process.
    std::snprintf(g_SystemState.class_name, sizeof g_SystemState.class_name, "WindowPaintTest%d",
                  static_cast<int>(getpid()));
  }
  void TearDown() override {
    if (IsSkipped()) return;
    DestroyMainWindow();
    EngineTest::TearDown();
    pf::SetBackend(pf::Backend::Headless);
    pf::SetOpenGlWindows(saved_gl_);
    if (had_driver_) {
      setenv("SDL_VIDEODRIVER", saved_driver_.c_str(), 1);
    } else {
      unsetenv("SDL_VIDEODRIVER");
    }
  }
  // Makes the window and lets it take its first paints from the X server.
  ::Window MakeWindow() {
    EXPECT_EQ(CreateMainWindow(), 0);
    for (int i = 0; i < 20; ++i) {
      ProcessFrameEventsInner();
      SDL_Delay(5);
    }
    return tervalo::testing::XWindowOf(static_cast<SDL_Window*>(pf::GetNativeWindow(GetMainHwnd())));
  }

  tervalo::testing::X11 x11_;
  std::string saved_driver_;
  bool had_driver_ = false;
  bool saved_gl_ = false;
};

TEST_F(WindowPaintTest, BeforeTheFirstFrameTheWindowShowsItsBackgroundColourOrBlack) {
  struct Case {
    int background_set;
    unsigned long expected;  // the X server's 24-bit pixel
  };
  for (const Case& c : {Case{1, 0x0AC81Eul}, Case{0, 0x000000ul}}) {
    g_SystemState.settings.background_set = c.background_set;
    g_SystemState.settings.background_red = 10;
    g_SystemState.settings.background_green = 200;
    g_SystemState.settings.background_blue = 30;
    ::Window window = MakeWindow();
    ASSERT_NE(window, 0u);
    Display* display = x11_.OpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    x11_.Sync(display, 0);
    XImage* shot = x11_.GetImage(display, window, 0, 0, 64, 48, AllPlanes, ZPixmap);
    ASSERT_NE(shot, nullptr);
    int wrong = 0;
    unsigned long first_wrong = 0;
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x) {
        unsigned long pixel = XGetPixel(shot, x, y) & 0xFFFFFF;
        if (pixel != c.expected && wrong++ == 0) first_wrong = pixel;
      }
    EXPECT_EQ(wrong, 0) << "first wrong pixel " << std::hex << first_wrong << " for " << c.expected;
    XDestroyImage(shot);
    x11_.CloseDisplay(display);
    DestroyMainWindow();
  }
}

TEST_F(WindowPaintTest, ARegionSetBeforeTheWindowIsMadeIsItsShape) {
  void* xext = dlopen("libXext.so.6", RTLD_NOW);
  ASSERT_NE(xext, nullptr);
  auto get_rectangles = reinterpret_cast<XRectangle* (*)(Display*, ::Window, int, int*, int*)>(
      dlsym(xext, "XShapeGetRectangles"));
  ASSERT_NE(get_rectangles, nullptr);
  pf::HRGN region = pf::CreateRectRgn(0, 0, 64, 10);
  pf::HRGN lower = pf::CreateRectRgn(16, 10, 48, 48);
  pf::CombineRgn(region, region, lower, pf::RGN_OR);
  pf::DeleteRgn(lower);
  SetMainWindowRegion(region);
  ::Window window = MakeWindow();
  ASSERT_NE(window, 0u);
  Display* display = x11_.OpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  int count = 0, ordering = 0;
  XRectangle* rects = get_rectangles(display, window, 0 /* the bounding shape */, &count, &ordering);
  // The server keeps the union in its own banding: the 64 x 10 band, then 32 x 38 below it.
  ASSERT_EQ(count, 2);
  EXPECT_EQ(rects[0].x, 0);
  EXPECT_EQ(rects[0].y, 0);
  EXPECT_EQ(rects[0].width, 64);
  EXPECT_EQ(rects[0].height, 10);
  EXPECT_EQ(rects[1].x, 16);
  EXPECT_EQ(rects[1].y, 10);
  EXPECT_EQ(rects[1].width, 32);
  EXPECT_EQ(rects[1].height, 38);
  x11_.Free(rects);
  x11_.CloseDisplay(display);
}

}  // namespace
