// full_screen_x11_test.cpp -- under an X server without a window manager, a full-screen start covers the display
// and shows the whole screen (320 x 240 doubled), centred at a whole scale in the window's real size, the same on
// both paths, also after the window is resized mid-game; the mouse reads the screen pixel shown under it and
// stays on the screen over the black bars; a mode the display does not offer leaves the screen as it was; window
// mode gives the display back; once the user has closed the window, nothing is shown or made for it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/system_state.h"
#include "engine/core/window_helpers.h"
#include "engine/graphics/draw_target.h"
#include "engine/graphics/graphics_state.h"
#include "engine/graphics/window_events.h"
#include "engine/tervalo.h"
#include "platform/backend.h"
#include "platform/window/virtual_mode.h"
#include "platform/window/window.h"

// Xlib's macros (None, Bool...) clash with GoogleTest's names, so X comes last.
#include "tests/support/x11_capture.h"

namespace tervalo::testing {
namespace {

struct Shot {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Distinct corners on magenta (exact at 16 bits too): a cropped or shifted screen loses or moves one of them.
uint32_t Expected(int x, int y, int width, int height) {
  if (x < 4 && y < 4) return 0xFF0000;
  if (x >= width - 4 && y >= height - 4) return 0x0000FF;
  if (x >= width - 4 && y < 4) return 0x00FF00;
  if (x < 4 && y >= height - 4) return 0xFFFF00;
  return 0xFF00FF;
}

class FullScreenWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    ASSERT_TRUE(x11_.Load());
    display_ = x11_.OpenDisplay(nullptr);
    ASSERT_NE(display_, nullptr);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    platform::SetBackend(platform::Backend::Sdl);
  }
  void TearDown() override {
    ShutDownEngine();
    ChangeWindowMode(1);
    platform::SetVirtualMode(nullptr);
    unsetenv("TERVALO_RENDERER");
    if (display_ != nullptr) x11_.CloseDisplay(display_);
  }

  void Start(bool hardware, int width, int height, int bits) {
    ShutDownEngine();
    setenv("TERVALO_RENDERER", hardware ? "hardware" : "software", 1);
    ASSERT_EQ(RequestScreenMode(width, height, bits, 60), 0);
    ChangeWindowMode(0);
    ASSERT_EQ(StartUpEngine(), 0);
    ASSERT_EQ(g_GraphicsState.hardware_mode, hardware ? 1 : 0);
    ASSERT_EQ(SelectDrawTarget(DRAW_TARGET_BACK), 0);
    window_ = XWindowOf(static_cast<SDL_Window*>(platform::GetNativeWindow(GetMainHwnd())));
    ASSERT_NE(window_, 0u);
  }

  void DrawAndPresent(int width, int height) {
    for (int i = 0; i < 4; ++i) {
      ProcessFrameEvents();
      ASSERT_EQ(DrawColorRect(0, 0, width, height, PackScreenColor(255, 0, 255), 1), 0);
      ASSERT_EQ(DrawColorRect(0, 0, 4, 4, PackScreenColor(255, 0, 0), 1), 0);
      ASSERT_EQ(DrawColorRect(width - 4, 0, width, 4, PackScreenColor(0, 255, 0), 1), 0);
      ASSERT_EQ(DrawColorRect(0, height - 4, 4, height, PackScreenColor(255, 255, 0), 1), 0);
      ASSERT_EQ(DrawColorRect(width - 4, height - 4, width, height, PackScreenColor(0, 0, 255), 1), 0);
      ASSERT_EQ(PresentScreen(), 0);
    }
  }

  // The window's pixels; the root window's are the whole display's.
  Shot Capture(bool whole_display = false) {
    x11_.Sync(display_, 0);
    Window root = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    Shot shot;
    Window shown = whole_display ? DefaultRootWindow(display_) : window_;
    if (x11_.GetGeometry(display_, shown, &root, &x, &y, &width, &height, &border, &depth) == 0) return shot;
    XImage* image = x11_.GetImage(display_, shown, 0, 0, width, height, AllPlanes, ZPixmap);
    if (image == nullptr) return shot;
    shot.width = static_cast<int>(width);
    shot.height = static_cast<int>(height);
    for (int row = 0; row < shot.height; ++row) {
      for (int column = 0; column < shot.width; ++column) {
        shot.pixels.push_back(static_cast<uint32_t>(XGetPixel(image, column, row) & 0xFFFFFF));
      }
    }
    XDestroyImage(image);
    return shot;
  }

  // Every window pixel: the screen pixel under it at the placement for the window's size, black around it.
  // In full screen 320 x 240 runs as a 640 x 480 display showing the screen doubled: the display is placed.
  void ExpectWholeScreenCentred(const Shot& shot, int width, int height, bool full_screen = true) {
    ASSERT_GT(shot.width, 0);
    const int zoom = full_screen && width == 320 && height == 240 ? 2 : 1;
    platform::ScreenPlacement place = platform::PlaceScreen(width * zoom, height * zoom, shot.width, shot.height);
    const int scale = place.scale * zoom;
    int wrong = 0;
    for (int y = 0; y < shot.height; ++y) {
      for (int x = 0; x < shot.width; ++x) {
        int sx = x - place.x, sy = y - place.y;
        bool inside = sx >= 0 && sy >= 0 && sx < width * scale && sy < height * scale;
        uint32_t want = inside ? Expected(sx / scale, sy / scale, width, height) : 0;
        if (shot.At(x, y) != want && ++wrong <= 4) {
          ADD_FAILURE() << "window pixel " << x << "," << y << " shows " << std::hex << shot.At(x, y) << ", not "
                        << want;
        }
      }
    }
    EXPECT_EQ(wrong, 0) << "in a window of " << shot.width << "x" << shot.height;
  }

  // The pointer put on a desktop point reads (want_x, want_y); what it read is returned.
  void ExpectMouseAt(int desktop_x, int desktop_y, int want_x, int want_y, int* x, int* y) {
    SDL_WarpMouseGlobal(desktop_x, desktop_y);
    x11_.Sync(display_, 0);
    ProcessFrameEvents();
    ASSERT_EQ(ReadMousePosition(x, y), 0);
    EXPECT_EQ(*x, want_x) << "at " << desktop_x << "," << desktop_y;
    EXPECT_EQ(*y, want_y) << "at " << desktop_x << "," << desktop_y;
  }

  X11 x11_;
  Display* display_ = nullptr;
  Window window_ = 0;
};

struct ModeCase {
  int width, height, bits;
};
const ModeCase kModes[] = {{512, 384, 16}, {800, 600, 32}, {320, 240, 16}};

TEST_F(FullScreenWindowTest, WholeScreenShowsCentredAndAlikeOnBothPathsAfterAResizeToo) {
  for (const ModeCase& m : kModes) {
    Shot shots[2][2];  // path, before / after the window grows to the desktop
    for (int hardware = 0; hardware < 2; ++hardware) {
      SCOPED_TRACE(std::string(hardware != 0 ? "device " : "software ") + std::to_string(m.width));
      ASSERT_NO_FATAL_FAILURE(Start(hardware != 0, m.width, m.height, m.bits));
      ASSERT_NO_FATAL_FAILURE(DrawAndPresent(m.width, m.height));
      shots[hardware][0] = Capture();
      ASSERT_NO_FATAL_FAILURE(ExpectWholeScreenCentred(shots[hardware][0], m.width, m.height));
      // As a window manager would: the window now covers the 1280 x 1024 desktop.
      x11_.MoveResizeWindow(display_, window_, 0, 0, 1280, 1024);
      x11_.Sync(display_, 0);
      SDL_Delay(50);
      ASSERT_NO_FATAL_FAILURE(DrawAndPresent(m.width, m.height));
      shots[hardware][1] = Capture();
      EXPECT_EQ(shots[hardware][1].width, 1280);
      ASSERT_NO_FATAL_FAILURE(ExpectWholeScreenCentred(shots[hardware][1], m.width, m.height));
      ShutDownEngine();
    }
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(shots[0][i].pixels == shots[1][i].pixels) << m.width << " shot " << i;
  }
}

// With no window manager to grow it (a session started with only the game), the window covers the display
// itself: the 1280 x 1024 display shows the screen centred at the largest whole scale on black.
TEST_F(FullScreenWindowTest, WithoutAWindowManagerTheScreenCoversTheDisplayCentred) {
  for (const ModeCase& m : kModes) {
    Shot shots[2];
    for (int hardware = 0; hardware < 2; ++hardware) {
      SCOPED_TRACE(std::string(hardware != 0 ? "device " : "software ") + std::to_string(m.width));
      ASSERT_NO_FATAL_FAILURE(Start(hardware != 0, m.width, m.height, m.bits));
      ASSERT_NO_FATAL_FAILURE(DrawAndPresent(m.width, m.height));
      shots[hardware] = Capture(true);
      ASSERT_EQ(shots[hardware].width, 1280);
      ASSERT_EQ(shots[hardware].height, 1024);
      ASSERT_NO_FATAL_FAILURE(ExpectWholeScreenCentred(shots[hardware], m.width, m.height));
      // The middle of the display is the middle of the screen (in the display's units under emulation).
      const int zoom = m.width == 320 ? 2 : 1;
      int x = -1, y = -1;
      ASSERT_NO_FATAL_FAILURE(ExpectMouseAt(640, 512, m.width * zoom / 2, m.height * zoom / 2, &x, &y));
      ShutDownEngine();
    }
    EXPECT_TRUE(shots[0].pixels == shots[1].pixels) << m.width;
  }
}

// A mode the display does not offer, asked for while running, is refused alike on both paths: the display still
// shows the 512 x 384 screen x2 from (128, 128), and the pointer on (290, 262), where a 700 x 500 screen's corner
// would lie, reads the screen pixel shown under it.
TEST_F(FullScreenWindowTest, AModeTheDisplayDoesNotOfferLeavesTheScreenAsItWas) {
  Shot shots[2];
  for (int hardware = 0; hardware < 2; ++hardware) {
    SCOPED_TRACE(hardware != 0 ? "device" : "software");
    ASSERT_NO_FATAL_FAILURE(Start(hardware != 0, 512, 384, 16));
    EXPECT_EQ(RequestScreenMode(700, 500, 16, 60), -1);
    ASSERT_EQ(SelectDrawTarget(DRAW_TARGET_BACK), 0);
    ASSERT_NO_FATAL_FAILURE(DrawAndPresent(512, 384));
    shots[hardware] = Capture(true);
    ASSERT_EQ(shots[hardware].width, 1280);
    ASSERT_NO_FATAL_FAILURE(ExpectWholeScreenCentred(shots[hardware], 512, 384));
    int x = -1, y = -1;
    ASSERT_NO_FATAL_FAILURE(ExpectMouseAt(290, 262, 81, 67, &x, &y));
    EXPECT_EQ(shots[hardware].At(290, 262), Expected(x, y, 512, 384));
    ShutDownEngine();
  }
  EXPECT_TRUE(shots[0].pixels == shots[1].pixels);
}

// Back in window mode the window is a window of the screen's size again, and full screen covers the display
// once more.
TEST_F(FullScreenWindowTest, WithoutAWindowManagerWindowModeGivesTheDisplayBack) {
  const ModeCase modes[] = {{512, 384, 16}, {320, 240, 16}};
  for (const ModeCase& m : modes) {
    for (bool hardware : {false, true}) {
      SCOPED_TRACE(std::string(hardware ? "device " : "software ") + std::to_string(m.width));
      ASSERT_NO_FATAL_FAILURE(Start(hardware, m.width, m.height, m.bits));
      ASSERT_EQ(ChangeWindowMode(1), 0);
      EXPECT_FALSE(platform::CurrentVirtualMode().active);
      ASSERT_EQ(SelectDrawTarget(DRAW_TARGET_BACK), 0);
      ASSERT_NO_FATAL_FAILURE(DrawAndPresent(m.width, m.height));
      Shot shot = Capture();
      EXPECT_EQ(shot.width, m.width);
      EXPECT_EQ(shot.height, m.height);
      ASSERT_NO_FATAL_FAILURE(ExpectWholeScreenCentred(shot, m.width, m.height, false));
      ASSERT_EQ(ChangeWindowMode(0), 0);
      ASSERT_EQ(SelectDrawTarget(DRAW_TARGET_BACK), 0);
      ASSERT_NO_FATAL_FAILURE(DrawAndPresent(m.width, m.height));
      shot = Capture(true);
      ASSERT_NO_FATAL_FAILURE(ExpectWholeScreenCentred(shot, m.width, m.height));
      ShutDownEngine();
    }
  }
}

TEST_F(FullScreenWindowTest, MouseReadsScreenPixelsAndStaysOnTheScreenOverTheBars) {
  for (bool hardware : {false, true}) {
    SCOPED_TRACE(hardware ? "device" : "software");
    ASSERT_NO_FATAL_FAILURE(Start(hardware, 512, 384, 16));
    x11_.MoveResizeWindow(display_, window_, 0, 0, 1280, 1024);  // the screen is drawn x2 from (128, 128)
    x11_.Sync(display_, 0);
    SDL_Delay(50);
    ASSERT_NO_FATAL_FAILURE(DrawAndPresent(512, 384));
    struct Point {
      int desktop_x, desktop_y, x, y;
    };
    const Point points[] = {{128 + 40, 128 + 80, 20, 40}, {128 + 41, 128 + 81, 20, 40}, {128, 128, 0, 0},
                            {5, 5, 0, 0},                 {1279, 1023, 511, 383},        {1200, 300, 511, 86}};
    for (const Point& p : points) {
      int x = -1, y = -1;
      ASSERT_NO_FATAL_FAILURE(ExpectMouseAt(p.desktop_x, p.desktop_y, p.x, p.y, &x, &y));
    }
    ShutDownEngine();
  }
}

// 320 x 240 is a 640 x 480 display showing the screen doubled; the mouse reads the display's pixels. In the
// window grown to 1280 x 1024 the display lies x2 from (0, 32), so each screen pixel is 4 x 4 window pixels:
// the screen pixel under the pointer is the one the mouse reads, halved, on both paths.
TEST_F(FullScreenWindowTest, Emulated320x240ShowsUnderThePointerWhatTheMouseReads) {
  struct Point {
    int desktop_x, desktop_y, x, y;
  };
  const Point points[] = {{600, 400, 300, 184}, {5, 40, 2, 4},        {1275, 40, 637, 4},
                          {5, 990, 2, 479},     {1275, 990, 637, 479}, {22, 70, 11, 19}};
  for (bool hardware : {false, true}) {
    SCOPED_TRACE(hardware ? "device" : "software");
    ASSERT_NO_FATAL_FAILURE(Start(hardware, 320, 240, 16));
    x11_.MoveResizeWindow(display_, window_, 0, 0, 1280, 1024);
    x11_.Sync(display_, 0);
    SDL_Delay(50);
    ASSERT_NO_FATAL_FAILURE(DrawAndPresent(320, 240));
    Shot shot = Capture();
    ASSERT_EQ(shot.width, 1280);
    for (const Point& p : points) {
      int x = -1, y = -1;
      ASSERT_NO_FATAL_FAILURE(ExpectMouseAt(p.desktop_x, p.desktop_y, p.x, p.y, &x, &y));
      EXPECT_EQ(shot.At(p.desktop_x, p.desktop_y), Expected(x / 2, y / 2, 320, 240))
          << "under the pointer at " << p.desktop_x << "," << p.desktop_y;
    }
    ShutDownEngine();
  }
}

// The user closes the full-screen window; the game, on its way out, asks for the window, the desktop's mode and a
// recovery: each is refused, the end gives the display back, and the next start covers the display again.
TEST_F(FullScreenWindowTest, AfterTheUsersCloseNothingIsMadeForTheWindowThatIsGone) {
  for (bool hardware : {false, true}) {
    SCOPED_TRACE(hardware ? "device" : "software");
    ASSERT_NO_FATAL_FAILURE(Start(hardware, 512, 384, 16));
    ASSERT_NO_FATAL_FAILURE(DrawAndPresent(512, 384));
    platform::PostMessageA(GetMainHwnd(), platform::WM_CLOSE, 0, 0);
    ASSERT_EQ(ProcessFrameEvents(), -1);
    EXPECT_EQ(ChangeWindowMode(1), -1);
    EXPECT_EQ(RequestScreenMode(1280, 1024, 32, 60), -1);
    EXPECT_EQ(RecoverGraphicsDevice(), -1);
    PresentScreen();  // shows nothing: the window and its drawable are gone
    ASSERT_EQ(ShutDownEngine(), 0);
    EXPECT_FALSE(platform::CurrentVirtualMode().active);
    ASSERT_NO_FATAL_FAILURE(Start(hardware, 512, 384, 16));
    ASSERT_NO_FATAL_FAILURE(DrawAndPresent(512, 384));
    ASSERT_NO_FATAL_FAILURE(ExpectWholeScreenCentred(Capture(true), 512, 384));
    ShutDownEngine();
  }
}

}  // namespace
}  // namespace tervalo::testing
