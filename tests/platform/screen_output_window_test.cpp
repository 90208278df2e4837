// screen_output_window_test.cpp -- presents into a window's own surface (SDL's offscreen driver): after each of
// a run of presents every row shows the latest source, also once the surface was made anew by a resize.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "platform/backend.h"
#include "platform/gdi/screen_output.h"
#include "platform/window/window.h"

namespace tervalo::platform {
namespace {

// The window and the source are the same size, so each surface pixel is compared with exactly one
// source pixel.
constexpr int kWidth = 64;
constexpr int kHeight = 48;

LRESULT QuietProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

// Rows of the window's surface that differ from the source widened; -1 when all match.
int FirstWrongRow(HWND window, const std::vector<uint16_t>& source, const BITMAPINFO& info) {
  // The surface is fetched again on every call, so a surface rebuilt by a resize is the one
  // checked. A return of -2 means there is no surface.
  SDL_Surface* surface = SDL_GetWindowSurface(static_cast<SDL_Window*>(GetNativeWindow(window)));
  if (surface == nullptr) return -2;
  for (int y = 0; y < kHeight; ++y) {
    // Rows are pitch bytes apart, which can exceed four bytes times the width, so each row is
    // addressed through pitch.
    const uint32_t* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(surface->pixels) +
                                                            static_cast<size_t>(y) * surface->pitch);
    for (int x = 0; x < kWidth; ++x) {
      // The top byte is masked because an ARGB8888 surface, one of the two formats accepted below,
      // may hold alpha there.
      if ((row[x] & 0xFFFFFFu) != WidenToXrgb8888(source[static_cast<size_t>(y) * kWidth + x], &info)) return y;
    }
  }
  return -1;
}

TEST(ScreenOutputWindowTest, EveryRowShowsTheLatestSourceAcrossPresentsAndResizes) {
  // The offscreen driver needs no display. It must be chosen before the Sdl backend starts the
  // video subsystem.
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  SetBackend(Backend::Sdl);
  WNDCLASSEXA window_class{0, QuietProc, "surface rows test"};
  ASSERT_EQ(RegisterClassExA(&window_class), 1);
  HWND window = CreateWindowExA(0, "surface rows test", "rows", WS_POPUP, 0, 0, kWidth, kHeight);
  ASSERT_NE(window, nullptr);
  ShowWindow(window, SW_SHOW);
  SDL_Surface* surface = SDL_GetWindowSurface(static_cast<SDL_Window*>(GetNativeWindow(window)));
  ASSERT_NE(surface, nullptr);
  ASSERT_TRUE(surface->format->format == SDL_PIXELFORMAT_RGB888 || surface->format->format == SDL_PIXELFORMAT_ARGB8888)
      << "the offscreen driver's surface no longer takes the direct path";

  // The fixed seed makes the random source the same on every run.
  std::mt19937 rng(77);
  std::vector<uint16_t> source(static_cast<size_t>(kWidth) * kHeight);
  for (uint16_t& p : source) p = static_cast<uint16_t>(rng());
  const BITMAPINFO info = MakeBitfieldsInfo(kWidth, -kHeight, 16, 0xF800, 0x07E0, 0x001F);
  enum Step { kSame, kTwoRows, kResizeAndBack, kEveryRow };
  // Repeated kSame steps check that presenting an unchanged source keeps every row. kTwoRows
  // changes only rows 5 and 30, so a present that skipped unchanged rows would show a stale row.
  const Step steps[] = {kSame, kSame, kTwoRows, kSame, kResizeAndBack, kTwoRows, kEveryRow, kSame};
  int index = 0;
  for (Step step : steps) {
    if (step == kTwoRows) {
      // XOR with 0x0821 flips the lowest bit of red (0x0800), green (0x0020) and blue (0x0001), a
      // change that survives widening.
      source[5 * kWidth + 3] ^= 0x0821;
      source[30 * kWidth + kWidth - 1] ^= 0xFFFF;
    } else if (step == kEveryRow) {
      // Adding a nonzero constant modulo 65536 changes every pixel, so every row must be redrawn.
      for (uint16_t& p : source) p = static_cast<uint16_t>(p + 0x0841);
    } else if (step == kResizeAndBack) {
      // The surface is made anew (and cleared) twice; nothing of the source changes.
      MoveWindow(window, 0, 0, kWidth + 16, kHeight + 8, 1);
      // Asking for the surface between the moves makes SDL build it at the larger size, so the
      // move back replaces it once more.
      SDL_GetWindowSurface(static_cast<SDL_Window*>(GetNativeWindow(window)));
      MoveWindow(window, 0, 0, kWidth, kHeight, 1);
      // Messages produced by the moves are dispatched before the next present.
      MSG message{};
      while (PeekMessageA(&message, nullptr, PM_REMOVE) != 0) DispatchMessageA(&message);
    }
    HDC dc = GetDC(window);
    ASSERT_EQ(SetDIBitsToDevice(dc, 0, 0, kWidth, kHeight, 0, 0, 0, kHeight, source.data(), &info, DIB_RGB_COLORS),
              kHeight);
    ReleaseDC(window, dc);
    EXPECT_EQ(FirstWrongRow(window, source, info), -1) << "after present " << index;
    ++index;
  }
  DestroyWindow(window);
  UnregisterClassA("surface rows test");
  // The backend is put back to headless for the tests that follow.
  SetBackend(Backend::Headless);
}

}  // namespace
}  // namespace tervalo::platform
