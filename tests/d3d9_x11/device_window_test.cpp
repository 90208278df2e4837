// device_window_test.cpp -- under an X display, the device's window shows its back buffer pixel for pixel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "tests/d3d9/device_fixture.h"
#include "tests/support/x11_capture.h"

namespace tervalo::testing {
namespace {

using namespace tervalo::platform;

TEST(D3D9WindowTest, WindowShowsTheBackBufferPixelForPixel) {
  // Without an X server there is no window or OpenGL context for the device to use.
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  X11 x11;
  ASSERT_TRUE(x11.Load());
  HWND window = OpenX11GlWindow("D3D9WindowTest", DefWindowProcA, 64, 48);
  ASSERT_NE(window, nullptr);

  IDirect3D9Ex* d3d = nullptr;
  ASSERT_EQ(Direct3DCreate9Ex(D3D_SDK_VERSION, &d3d), D3D_OK);
  D3DPRESENT_PARAMETERS parameters = WindowedParameters(window, 64, 48);
  IDirect3DDevice9Ex* device = nullptr;
  ASSERT_EQ(d3d->CreateDeviceEx(0, D3DDEVTYPE_HAL, window, D3DCREATE_MIXED_VERTEXPROCESSING, &parameters, nullptr,
                                &device),
            D3D_OK);

  // Every pixel different: x, y and a mix in the three channels.
  IDirect3DSurface9* back = nullptr;
  ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
  D3DLOCKED_RECT locked{};
  ASSERT_EQ(back->LockRect(&locked, nullptr, 0), D3D_OK);
  std::vector<uint32_t> expected(64 * 48);
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 64; ++x) {
      // Red is x*4 (at most 252), green y*5 (at most 235) and blue a mix wrapped to a byte, so
      // neighbouring pixels differ.
      expected[y * 64 + x] = static_cast<uint32_t>(x * 4) << 16 | static_cast<uint32_t>(y * 5) << 8 |
                             static_cast<uint32_t>((x * 7 + y * 3) & 0xFF);
      // Pitch is in bytes, so a row starts Pitch/4 32-bit pixels in.
      static_cast<uint32_t*>(locked.pBits)[y * locked.Pitch / 4 + x] = expected[y * 64 + x];
    }
  }
  back->UnlockRect();
  back->Release();
  // Three presents, with pending window messages handled before each, come before the window's
  // contents are captured.
  for (int i = 0; i < 3; ++i) {
    MSG message;
    while (PeekMessageA(&message, nullptr, PM_REMOVE) != 0) DispatchMessageA(&message);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  }

  auto* sdl_window = static_cast<SDL_Window*>(GetNativeWindow(window));
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  ASSERT_TRUE(SDL_GetWindowWMInfo(sdl_window, &info));
  Display* display = x11.OpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  // Sync waits until the server has handled every request sent so far, so the capture sees the
  // presented frames.
  x11.Sync(display, 0);
  XImage* shot = x11.GetImage(display, info.info.x11.window, 0, 0, 64, 48, AllPlanes, ZPixmap);
  ASSERT_NE(shot, nullptr);
  int mismatches = 0;
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 64; ++x) {
      // Bits above the 24 RGB bits are masked off before comparing.
      unsigned long shown = XGetPixel(shot, x, y) & 0xFFFFFF;
      // Every mismatch is counted, but only the first four are reported.
      if (shown != expected[y * 64 + x] && ++mismatches < 5) {
        ADD_FAILURE() << "pixel " << x << "," << y << " shows " << std::hex << shown << " not " << expected[y * 64 + x];
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
  XDestroyImage(shot);
  x11.CloseDisplay(display);
  // Release returning 0 shows nothing else still holds the device.
  EXPECT_EQ(device->Release(), 0u);
  d3d->Release();
  DestroyWindow(window);
  UnregisterClassA("D3D9WindowTest");
  EXPECT_EQ(CountLiveD3D9Objects(), 0);
}

}  // namespace
}  // namespace tervalo::testing
