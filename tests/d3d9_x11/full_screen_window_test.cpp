// full_screen_window_test.cpp -- under an X display, a virtual full-screen mode makes the window cover the
// desktop, the device presents into it, and the mouse comes back in screen pixels.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/window/display.h"
#include "platform/window/virtual_mode.h"
#include "tests/d3d9/device_fixture.h"
#include <SDL.h>

namespace tervalo::testing {
namespace {

using namespace tervalo::platform;

LPARAM g_last_mouse = -1;

LRESULT RecordMouse(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_MOUSEMOVE) g_last_mouse = lParam;
  return DefWindowProcA(window, message, wParam, lParam);
}

void Pump() {
  MSG message;
  for (int i = 0; i < 20; ++i) {
    SDL_Delay(10);
    while (PeekMessageA(&message, nullptr, PM_REMOVE) != 0) DispatchMessageA(&message);
  }
}

TEST(D3D9WindowTest, FullScreenCoversTheDesktopAndMapsTheMouseBack) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  HWND window = OpenX11GlWindow("D3D9FullScreenTest", RecordMouse, 512, 384);
  ASSERT_NE(window, nullptr);
  DEVMODEA mode{512, 384, 32, 0};
  ASSERT_EQ(ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN), DISP_CHANGE_SUCCESSFUL);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 512);
  Pump();

  IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
  D3DPRESENT_PARAMETERS parameters = WindowedParameters(window, 512, 384);
  parameters.Windowed = 0;
  IDirect3DDevice9* device = nullptr;
  ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_MIXED_VERTEXPROCESSING, &parameters, &device),
            D3D_OK);
  Pump();
  auto* sdl_window = static_cast<SDL_Window*>(GetNativeWindow(window));
  // Without a window manager (Xvfb) the X window keeps its size, whatever SDL reports: the placement follows
  // the window's real size (the pictures themselves are checked in FullScreenWindowTest).
  RECT real{};
  ASSERT_TRUE(FullScreenWindowOnDesktop(sdl_window, &real));
  ScreenPlacement place = PlaceScreen(512, 384, real.right - real.left, real.bottom - real.top);
  EXPECT_EQ(SDL_GetWindowFlags(sdl_window) & SDL_WINDOW_FULLSCREEN_DESKTOP, SDL_WINDOW_FULLSCREEN_DESKTOP);
  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF3366CC, 1.0f, 0), D3D_OK);
  for (int i = 0; i < 2; ++i) ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);

  // A point of the window comes back as the screen pixel under it.
  SDL_WarpMouseInWindow(sdl_window, place.x + 20 * place.scale, place.y + 40 * place.scale);
  Pump();
  EXPECT_EQ(LowWord(static_cast<uintptr_t>(g_last_mouse)), 20);
  EXPECT_EQ(HighWord(static_cast<uintptr_t>(g_last_mouse)), 40);

  EXPECT_EQ(device->Release(), 0u);
  d3d->Release();
  ASSERT_EQ(ChangeDisplaySettingsA(nullptr), DISP_CHANGE_SUCCESSFUL);
  EXPECT_FALSE(CurrentVirtualMode().active);
  DestroyWindow(window);
  UnregisterClassA("D3D9FullScreenTest");
}

}  // namespace
}  // namespace tervalo::testing
