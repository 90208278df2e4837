// screenshot_test.cpp -- under an X display, the window's pixels equal the software screen, widened once.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "engine/font/screen_log.h"
#include "engine/core/system_state.h"
#include "engine/graphics/graphics_state.h"
#include "engine/image/memimg.h"
#include "engine/tervalo.h"
#include "platform/backend.h"
#include "platform/gdi/screen_output.h"
#include "platform/window/window.h"
#include "tests/graphics/test_scene.h"

// Xlib's macros (None, Bool...) clash with GoogleTest's names, so X comes last.
#include "support/temp_folder.h"
#include "tests/support/x11_capture.h"

namespace tervalo::testing {
namespace {

// The main window's 64 x 48 pixels (RGB) as the X server holds them once SDL's own connection has synced.
std::vector<uint32_t> CaptureMainWindow(X11* x11, Display* display) {
  SDL_SysWMinfo info;
  // SDL_GetWindowWMInfo only fills `info` when its version field holds the SDL version compiled
  // against, so this must come first.
  SDL_VERSION(&info.version);
  // Starts all black so that a missing window or a failed read still yields the full 64 x 48
  // picture the callers index and compare.
  std::vector<uint32_t> shown(64 * 48, 0);
  auto* window = static_cast<SDL_Window*>(platform::GetNativeWindow(GetMainHwnd()));
  // With no native window, or one not on X11, the black picture goes back and the caller's waiting
  // loop simply captures again.
  if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return shown;
  // SDL's connection is synced before the test's own: only then has the server carried out every
  // request of the last present, so the image read next shows it.
  x11->Sync(info.info.x11.display, 0);
  x11->Sync(display, 0);
  // Only the top-left 64 x 48, the screen size every caller requests; GetImage can return null,
  // and then the loops below do not run.
  XImage* shot = x11->GetImage(display, info.info.x11.window, 0, 0, 64, 48, AllPlanes, ZPixmap);
  for (int y = 0; y < 48 && shot != nullptr; ++y)
    for (int x = 0; x < 64; ++x) shown[static_cast<size_t>(y * 64 + x)] = XGetPixel(shot, x, y) & 0xFFFFFF;
  // The image is the library's allocation and is destroyed as soon as the pixels are copied out.
  if (shot != nullptr) XDestroyImage(shot);
  return shown;
}

// A loaded X server may take its time over a new window: frames go on until it shows `want`, or a generous
// deadline passes. Returns what it shows last.
std::vector<uint32_t> CaptureOnceShown(X11* x11, Display* display, const std::vector<uint32_t>& want,
                                       const std::function<void()>& frame) {
  // A first capture before any extra frame, so a window that already shows `want` costs no
  // waiting.
  std::vector<uint32_t> shown = CaptureMainWindow(x11, display);
  // 400 rounds of 50 ms give about 20 seconds at most; the loop ends as soon as the picture
  // matches exactly.
  for (int round = 0; round < 400 && shown != want; ++round) {
    // `frame` runs before each new capture so the engine keeps presenting while the server catches
    // up.
    frame();
    usleep(50000);
    shown = CaptureMainWindow(x11, display);
  }
  // Returned even when it never matched, so the caller can report which pixels differ.
  return shown;
}

TEST(ScreenshotTest, WindowShowsTheSoftwareScreenPixelForPixel) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  X11 x11;
  ASSERT_TRUE(x11.Load());
  // Makes SDL use its X11 driver, so the native window is an X window the X11 helpers can read.
  setenv("SDL_VIDEODRIVER", "x11", 1);
  platform::SetBackend(platform::Backend::Sdl);
  // 64 x 48 at 16 bits matches the capture size and the 5-6-5 pixel layout the expected picture is
  // built from below.
  ASSERT_EQ(RequestScreenMode(64, 48, 16, 60), 0);
  ChangeWindowMode(1);
  ASSERT_EQ(StartUpEngine(), 0);

  test_support::TempFolder scratch;
  ASSERT_TRUE(scratch.Make("screenshot_test"));
  // The pointer stays valid only while `scratch` lives and its path is unchanged.
  const char* folder = scratch.path().c_str();
  SceneHandles handles;
  ASSERT_NO_FATAL_FAILURE(DrawScene(folder, &handles));
  // Several frames so the window is mapped and has received the scene before it is read back.
  for (int i = 0; i < 5; ++i) {
    ProcessFrameEvents();
    ASSERT_EQ(PresentScreen(), 0);
  }

  auto* window = static_cast<SDL_Window*>(platform::GetNativeWindow(GetMainHwnd()));
  ASSERT_NE(window, nullptr);
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  ASSERT_TRUE(SDL_GetWindowWMInfo(window, &info));
  ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
  // A second connection of the test's own, separate from SDL's, used for the image reads.
  Display* display = x11.OpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);

  const MEMIMG* screen = g_GraphicsState.software_screen;
  // Describes the screen's 5-6-5 pixels for WidenToXrgb8888: red, green and blue masks over 16
  // bits.
  platform::BITMAPINFO rgb565 = platform::MakeBitfieldsInfo(1, -1, 16, 0xF800, 0x07E0, 0x001F);
  std::vector<uint32_t> want(64 * 48, 0);
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 64; ++x) {
      uint16_t pixel;
      // Rows are `pitch` bytes apart, which can exceed 64 x 2; memcpy reads the 16-bit pixel
      // without an unaligned or type-punned load.
      std::memcpy(&pixel, screen->pixels + y * screen->body->pitch + x * 2, 2);
      want[static_cast<size_t>(y * 64 + x)] = platform::WidenToXrgb8888(pixel, &rgb565);
    }
  }
  // Each extra frame only handles events and presents again; the scene itself is not redrawn.
  std::vector<uint32_t> shown = CaptureOnceShown(&x11, display, want, [] {
    ProcessFrameEvents();
    PresentScreen();
  });
  int mismatches = 0;
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 64; ++x) {
      size_t at = static_cast<size_t>(y * 64 + x);
      // Every mismatch is counted, but only the first four are reported, to keep the output short.
      if (shown[at] != want[at] && ++mismatches < 5) {
        ADD_FAILURE() << "pixel " << x << "," << y << " shows " << std::hex << shown[at];
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
  x11.CloseDisplay(display);
  ShutDownEngine();
  // Removes the files DrawScene wrote.
  scratch.Remove();
}


// Presents the on-screen log (white lines with a black outline over black) and returns the picture shown;
// under X, once it shows `want` when that is given.
std::vector<uint32_t> PresentTheLog(platform::Backend backend, X11* x11, const std::vector<uint32_t>* want = nullptr) {
  platform::SetBackend(backend);
  // Clears the last capture so the headless picture read below can only come from this run's
  // presents.
  platform::ResetPresentCapture();
  EXPECT_EQ(RequestScreenMode(64, 48, 16, 60), 0);
  ChangeWindowMode(1);
  EXPECT_EQ(StartUpEngine(), 0);
  SelectDrawTarget(DRAW_TARGET_BACK);
  // Each line gets "Ab" and its index; snprintf stops at the line's byte size.
  for (int i = 0; i < SCREEN_LOG_LINES; ++i) std::snprintf(g_ScreenLogState.lines[i], SCREEN_LOG_LINE_BYTES, "Ab%d", i);
  g_ScreenLogState.shown = 1;
  std::vector<uint32_t> shown(64 * 48, 0);
  for (int i = 0; i < 3; ++i) {
    ProcessFrameEvents();
    // Each frame clears to black first, so the picture holds nothing but the log.
    ClearDrawTarget(nullptr);
    EXPECT_EQ(PresentScreen(), 0);
  }
  if (backend == platform::Backend::Headless) {
    platform::WindowPicture p = platform::GetLastPresentedPicture();
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x) shown[static_cast<size_t>(y * 64 + x)] = p.pixels[y * p.width + x] & 0xFFFFFF;
  } else {
    Display* display = x11->OpenDisplay(nullptr);
    EXPECT_NE(display, nullptr);
    if (display != nullptr) {
      auto frame = [] {
        ProcessFrameEvents();
        ClearDrawTarget(nullptr);
        PresentScreen();
      };
      // With `want` given, frames continue until the window matches it or the deadline passes;
      // otherwise one capture is taken.
      shown = want != nullptr ? CaptureOnceShown(x11, display, *want, frame) : CaptureMainWindow(x11, display);
      x11->CloseDisplay(display);
    }
  }
  // Hides the log again so that later starts in this process do not show it.
  g_ScreenLogState.shown = 0;
  ShutDownEngine();
  return shown;
}

TEST(ScreenshotTest, TheOnScreenLogShowsUnderXAsItDoesHeadless) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  X11 x11;
  ASSERT_TRUE(x11.Load());
  setenv("SDL_VIDEODRIVER", "x11", 1);
  // The headless picture comes first: it is the reference the X window must reach.
  std::vector<uint32_t> headless = PresentTheLog(platform::Backend::Headless, &x11);
  std::vector<uint32_t> window = PresentTheLog(platform::Backend::Sdl, &x11, &headless);
  int white = 0;
  // Counts pure white pixels only; the outline and background are excluded.
  for (uint32_t p : headless) white += p == 0xFFFFFF ? 1 : 0;
  EXPECT_GT(white, 20);  // the three lines' text is there
  EXPECT_EQ(window, headless);
}

}  // namespace
}  // namespace tervalo::testing
