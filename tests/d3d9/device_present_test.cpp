// device_present_test.cpp -- presents into the headless capture, the virtual blank, raster status, lost devices.
#include "platform/ddraw/direct_draw.h"
#include "platform/kernel/clock.h"
#include "platform/window/virtual_mode.h"
#include "tests/d3d9/device_fixture.h"

namespace tervalo::platform {
namespace {

// Back buffer pixel (x, y) holds x | y << 8, drawn as one-pixel boxes.
class DevicePresentTest : public DeviceTest {
 protected:
  void DrawPattern() {
    IDirect3DSurface9* back = nullptr;
    // Inside a void helper, a failed ASSERT returns only from DrawPattern, so the calling test
    // keeps running with whatever the back buffer held before.
    ASSERT_EQ(device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(back->LockRect(&locked, nullptr, 0), D3D_OK);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        // Pitch is in bytes and each pixel takes four, so a row starts at y * Pitch / 4 in
        // uint32_t units. Each pixel's value encodes its own position; for example (3, 2) holds
        // 0x0203.
        static_cast<uint32_t*>(locked.pBits)[y * locked.Pitch / 4 + x] = static_cast<uint32_t>(x | y << 8);
      }
    }
    back->UnlockRect();
    back->Release();
  }
};

TEST_F(DevicePresentTest, WholePresentEqualsTheBackBuffer) {
  DrawPattern();
  // The count is read before the call so the check shows this one Present was captured exactly
  // once.
  int before = GetPresentCount();
  ASSERT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  EXPECT_EQ(GetPresentCount(), before + 1);
  // With all rectangles null, the captured picture has the window's size, and every pixel is the
  // back-buffer pattern unchanged.
  WindowPicture picture = GetLastPresentedPicture();
  ASSERT_EQ(picture.width, kWidth);
  ASSERT_EQ(picture.height, kHeight);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) ASSERT_EQ(picture.pixels[y * kWidth + x], static_cast<uint32_t>(x | y << 8));
  }
}

TEST_F(DevicePresentTest, RectanglePresentCopiesNearestIntoItsPlace) {
  DrawPattern();
  RECT source{8, 8, 24, 24};
  RECT dest{0, 0, 32, 32};
  ASSERT_EQ(device_->Present(&source, &dest, nullptr, nullptr), D3D_OK);
  WindowPicture picture = GetLastPresentedPicture();
  ASSERT_EQ(picture.width, kWidth);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      // The 16 x 16 source is copied onto a 32 x 32 destination, a factor of 2, so destination
      // pixel x takes source pixel 8 + x / 2. For example, (5, 3) shows source (10, 9), which is
      // 0x090A. Pixels outside the destination stay 0.
      uint32_t expected = x < 32 && y < 32 ? static_cast<uint32_t>((8 + x / 2) | (8 + y / 2) << 8) : 0u;
      ASSERT_EQ(picture.pixels[y * kWidth + x], expected) << x << "," << y;
    }
  }
  // A second present of another rectangle leaves the first one's pixels (COPY keeps the picture).
  RECT corner{0, 0, 1, 1};
  RECT place{40, 40, 41, 41};
  // This copies the single source pixel (0, 0), whose value is 0, to window pixel (40, 40).
  ASSERT_EQ(device_->Present(&corner, &place, nullptr, nullptr), D3D_OK);
  picture = GetLastPresentedPicture();
  EXPECT_EQ(picture.pixels[40 * kWidth + 40], 0u);
  // Pixel (2, 2) still shows source (9, 9) from the first present, since 8 + 2 / 2 = 9.
  EXPECT_EQ(picture.pixels[2 * kWidth + 2], static_cast<uint32_t>(9 | 9 << 8));
  // Right edge 65 lies past the 64-pixel-wide back buffer, so the whole present is refused.
  RECT outside{0, 0, 65, 10};
  EXPECT_EQ(device_->Present(&outside, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
}

TEST_F(DevicePresentTest, IntervalOneWaitsForTheNextVirtualBlank) {
  D3DPRESENT_PARAMETERS parameters = Parameters();
  parameters.PresentationInterval = D3DPRESENT_INTERVAL_ONE;
  ASSERT_EQ(device_->Reset(&parameters), D3D_OK);
  // The clock is moved 5 ms off its start so the present has a real wait before the next 60 Hz
  // blank.
  AdvanceVirtualClock(5);
  int64_t before = VirtualClockNanoseconds();
  ASSERT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  int64_t after = VirtualClockNanoseconds();
  // The present must advance the virtual clock to at least the next blank after `before`. The
  // second check allows no more than 1 ms (1000000 ns) past it.
  EXPECT_GE(after, NextBlankTime(before, 60));
  EXPECT_LT(after, NextBlankTime(before, 60) + 1000000);

  // IMMEDIATE does not wait.
  ASSERT_EQ(device_->Reset(&Parameters()), D3D_OK);
  before = VirtualClockNanoseconds();
  ASSERT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  // With the reset parameters, the present leaves the virtual clock exactly where it was.
  EXPECT_EQ(VirtualClockNanoseconds(), before);
}

TEST_F(DevicePresentTest, RasterStatusSeesEachBlankBeginAndEndInMillisecondSteps) {
  IDirect3DSwapChain9* chain = nullptr;
  ASSERT_EQ(device_->GetSwapChain(0, &chain), D3D_OK);
  // Step to a blank, then count the blanks seen over one virtual second.
  int blanks = 0;
  bool was_in_blank = false;
  // The raster status is sampled once per virtual millisecond for 1000 ms. A blank is counted on
  // each change from outside to inside.
  for (int ms = 0; ms < 1000; ++ms) {
    D3DRASTER_STATUS status{};
    ASSERT_EQ(chain->GetRasterStatus(&status), D3D_OK);
    // Since was_in_blank starts false, a blank already under way at the first sample counts as
    // one.
    if (status.InVBlank != 0 && !was_in_blank) ++blanks;
    was_in_blank = status.InVBlank != 0;
    AdvanceVirtualClock(1);
  }
  // At 60 Hz one second holds about 60 blanks. The range 59..61 allows for blanks cut off at
  // either end of the window.
  EXPECT_GE(blanks, 59);
  EXPECT_LE(blanks, 61);
  chain->Release();
}

TEST_F(DevicePresentTest, LostDeviceFailsPresentsUntilReset) {
  LoseD3D9Devices();
  // Once lost, the device reports that it needs a reset rather than that it is still lost.
  EXPECT_EQ(device_->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
  IDirect3DSwapChain9* chain = nullptr;
  ASSERT_EQ(device_->GetSwapChain(0, &chain), D3D_OK);
  // The swap chain's own Present is refused in the same way as the device's.
  EXPECT_EQ(chain->Present(nullptr, nullptr, nullptr, nullptr, 0), D3DERR_DEVICELOST);
  ASSERT_EQ(device_->Reset(&Parameters()), D3D_OK);
  EXPECT_EQ(device_->TestCooperativeLevel(), D3D_OK);
  EXPECT_EQ(chain->Present(nullptr, nullptr, nullptr, nullptr, 0), D3D_OK);
  chain->Release();
  // This test makes three Present calls, two of them refused, and the expected count is 3. Refused
  // calls are therefore counted too.
  EXPECT_EQ(GetD3D9CallCounts().present, 3);
}

// A handle whose window is gone names nothing: presents into it and a device for it are refused, and the full-screen
// placement (which reads a window's record) answers none for it.
TEST_F(DevicePresentTest, AWindowThatIsGoneIsNeitherPresentedToNorGivenADevice) {
  struct DesktopAgain {
    // The destructor clears the virtual mode on every exit from the test, including an early
    // return from a failed ASSERT.
    ~DesktopAgain() { SetVirtualMode(nullptr); }
  } desktop_again;
  DEVMODEA mode{640, 480, 32, 60};
  SetVirtualMode(&mode);
  HWND other = CreateWindowExA(0, "DeviceTestWindow", "other", WS_POPUP | WS_VISIBLE, 0, 0, kWidth, kHeight);
  ASSERT_NE(other, nullptr);
  ScreenPlacement placement{};
  // The placement lookup succeeds while the window exists and fails once it has been destroyed.
  EXPECT_TRUE(VirtualScreenPlacementOf(other, &placement));
  ASSERT_EQ(DestroyWindow(other), 1);
  EXPECT_FALSE(VirtualScreenPlacementOf(other, &placement));

  ClearTo(0x00FF00);
  int presents = GetPresentCount();
  // The fourth argument names the destroyed window as the destination, so this present is refused.
  EXPECT_EQ(device_->Present(nullptr, nullptr, other, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK) << "the device's own window still shows";
  ASSERT_EQ(DestroyWindow(window_), 1);
  // After the device's own window is destroyed, even a plain present is refused.
  EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
  // Of the three presents, only the one to the live window was captured.
  EXPECT_EQ(GetPresentCount(), presents + 1);

  IDirect3DDevice9* made = nullptr;
  // A device cannot be created for the destroyed window, and the out pointer is left null.
  EXPECT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, window_, D3DCREATE_MIXED_VERTEXPROCESSING, &Parameters(), &made),
            D3DERR_INVALIDCALL);
  EXPECT_EQ(made, nullptr);
}

TEST_F(DevicePresentTest, FullScreenCentresTheBackBufferAtAWholeScale) {
  // A 20 x 10 full-screen back buffer in the 64 x 48 window: scale 3, placed at (2, 9).
  D3DPRESENT_PARAMETERS parameters = Parameters();
  parameters.Windowed = 0;
  parameters.BackBufferWidth = 20;
  parameters.BackBufferHeight = 10;
  ASSERT_EQ(device_->Reset(&parameters), D3D_OK);
  ClearTo(0xFFFFFF);
  ASSERT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  WindowPicture picture = GetLastPresentedPicture();
  ASSERT_EQ(picture.width, kWidth);
  int lit = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      // The scale is the largest whole number that fits both ways: min(64 / 20, 48 / 10) = min(3,
      // 4) = 3, which gives 60 x 30. The offsets are (64 - 60) / 2 = 2 and (48 - 30) / 2 = 9, so
      // the lit pixels are x 2..61 and y 9..38, with black around them.
      bool inside = x >= 2 && x < 62 && y >= 9 && y < 39;
      EXPECT_EQ(picture.pixels[y * kWidth + x], inside ? 0xFFFFFFu : 0u) << x << "," << y;
      lit += inside;
    }
  }
  EXPECT_EQ(lit, 60 * 30);
}

}  // namespace
}  // namespace tervalo::platform

namespace tervalo::platform {
namespace {

TEST_F(DevicePresentTest, SixteenBitBackBufferWidensAsTheSoftwarePresentDoes) {
  D3DPRESENT_PARAMETERS parameters = Parameters();
  parameters.BackBufferFormat = D3DFMT_R5G6B5;
  ASSERT_EQ(device_->Reset(&parameters), D3D_OK);
  IDirect3DSurface9* back = nullptr;
  ASSERT_EQ(device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
  D3DLOCKED_RECT locked{};
  ASSERT_EQ(back->LockRect(&locked, nullptr, 0), D3D_OK);
  // Every value of each channel appears: red and blue run along x (32 each), green along y (48 of 64) and x.
  std::vector<uint16_t> pixels(kWidth * kHeight);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      // Red sits in bits 11-15, green in bits 5-10 and blue in bits 0-4. For x < 32, green runs
      // 0..47; for x >= 32 it is shifted by 16 to 16..63. For example, x = 40, y = 47 gives red 8,
      // green 63, blue 23.
      uint16_t value = static_cast<uint16_t>((x & 31) << 11 | ((y + (x >> 5) * 16) & 63) << 5 | (31 - (x & 31)));
      pixels[y * kWidth + x] = value;
      // The row address is computed in bytes through Pitch, and each pixel is two bytes.
      std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 2, &value, 2);
    }
  }
  back->UnlockRect();
  back->Release();
  ASSERT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  WindowPicture picture = GetLastPresentedPicture();
  // These masks describe RGB565. The reference widening converts each 16-bit value as the software
  // present would, so the device's present must match it pixel for pixel.
  BITMAPINFO rgb565 = MakeBitfieldsInfo(1, -1, 16, 0xF800, 0x07E0, 0x001F);
  int mismatches = 0;
  for (int i = 0; i < kWidth * kHeight; ++i) {
    // Only the first four mismatches are reported, but every mismatch is counted for the final
    // check.
    if (picture.pixels[i] != WidenToXrgb8888(pixels[i], &rgb565) && ++mismatches < 5) {
      ADD_FAILURE() << "pixel " << i << " value " << std::hex << pixels[i] << " shows " << picture.pixels[i];
    }
  }
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace tervalo::platform
