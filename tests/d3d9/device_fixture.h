// device_fixture.h -- a headless window with an OpenGL-backed device, and helpers to draw and read pixels.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/backend.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_test.h"
#include "platform/gdi/screen_output.h"
#include "platform/window/window.h"

namespace tervalo::platform {

// Matches kRhwFvf in field order: a pretransformed screen position with rhw, then an ARGB diffuse
// colour.
struct RhwVertex {
  float x, y, z, rhw;
  uint32_t color;
};

// Adds one u, v pair after the colour, matching kTexturedFvf.
struct TexturedVertex {
  float x, y, z, rhw;
  uint32_t color;
  float u, v;
};

// A windowed X8R8G8B8 back buffer with a lockable copy swap and no wait for the blank.
inline D3DPRESENT_PARAMETERS WindowedParameters(HWND window, int width, int height) {
  // Value-initialised so that every field not set below is zero.
  D3DPRESENT_PARAMETERS parameters{};
  parameters.BackBufferWidth = static_cast<UINT>(width);
  parameters.BackBufferHeight = static_cast<UINT>(height);
  parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
  parameters.BackBufferCount = 1;
  parameters.SwapEffect = D3DSWAPEFFECT_COPY;
  parameters.hDeviceWindow = window;
  parameters.Windowed = 1;
  parameters.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
  parameters.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
  return parameters;
}

// A shown window on SDL's X11 driver that can carry an OpenGL context (window tests under Xvfb); null
// when it cannot be made.
inline HWND OpenX11GlWindow(const char* class_name, WNDPROC procedure, int width, int height) {
  // The driver variable and the backend are process-wide and must be set before the window is
  // made. A caller that needs the headless backend again has to switch back itself.
  setenv("SDL_VIDEODRIVER", "x11", 1);
  SetBackend(Backend::Sdl);
  SetOpenGlWindows(true);
  // Only the first three fields are given and the rest are zero. If registration fails, null is
  // returned and no window is made.
  WNDCLASSEXA window_class{0, procedure, class_name};
  if (RegisterClassExA(&window_class) == 0) return nullptr;
  HWND window = CreateWindowExA(0, class_name, "device", WS_POPUP, 0, 0, width, height);
  if (window != nullptr) ShowWindow(window, SW_SHOW);
  return window;
}

inline constexpr DWORD kRhwFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;
inline constexpr DWORD kTexturedFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// Each test gets a headless 64 x 48 window and a device whose back buffer has the same size.
// Present captures, test switches and call counts are reset first, so nothing from an earlier test
// leaks in. TearDown requires every D3D9 object to be gone.
class DeviceTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 64;
  static constexpr int kHeight = 48;

  void SetUp() override {
    SetBackend(Backend::Headless);
    ResetPresentCapture();
    ResetD3D9TestSwitches();
    ResetD3D9CallCounts();
    WNDCLASSEXA window_class{0, DefWindowProcA, "DeviceTestWindow"};
    RegisterClassExA(&window_class);
    window_ = CreateWindowExA(0, "DeviceTestWindow", "device", WS_POPUP, 0, 0, kWidth, kHeight);
    ASSERT_NE(window_, nullptr);
    d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d_, nullptr);
    // Parameters returns a reference to a member, so the address passed to CreateDevice stays
    // valid, unlike the address of a temporary.
    ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, window_, D3DCREATE_MIXED_VERTEXPROCESSING, &Parameters(),
                                 &device_),
              D3D_OK)
        << "no OpenGL 3.3 core context on SDL's offscreen driver";
  }

  void TearDown() override {
    if (device_ != nullptr) {
      // A count of 0 after Release means the test released every texture and surface it took from
      // the device.
      EXPECT_EQ(device_->Release(), 0u);
    }
    if (d3d_ != nullptr) d3d_->Release();
    DestroyWindow(window_);
    UnregisterClassA("DeviceTestWindow");
    ResetD3D9TestSwitches();
    EXPECT_EQ(CountLiveD3D9Objects(), 0);
  }

  D3DPRESENT_PARAMETERS& Parameters() {
    parameters_ = WindowedParameters(window_, kWidth, kHeight);
    return parameters_;
  }

  // The current render target's pixels as 0x00RRGGBB (X8R8G8B8 targets) or raw (others).
  std::vector<uint32_t> ReadTarget(IDirect3DSurface9* target = nullptr) {
    // GPU targets cannot be locked directly, so the target is copied with GetRenderTargetData into
    // a system-memory surface of the same size and format, which is then locked read-only. With no
    // target passed, GetRenderTarget adds a reference that is released at the end; a passed target
    // stays the caller's.
    IDirect3DSurface9* surface = target;
    if (surface == nullptr) {
      EXPECT_EQ(device_->GetRenderTarget(0, &surface), D3D_OK);
    }
    D3DSURFACE_DESC desc{};
    surface->GetDesc(&desc);
    IDirect3DSurface9* copy = nullptr;
    EXPECT_EQ(device_->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &copy,
                                                   nullptr),
              D3D_OK);
    EXPECT_EQ(device_->GetRenderTargetData(surface, copy), D3D_OK);
    D3DLOCKED_RECT locked{};
    EXPECT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    std::vector<uint32_t> pixels(desc.Width * desc.Height);
    // R5G6B5 pixels take 2 bytes and all other formats 4. value starts at 0, so a 2-byte copy
    // leaves its other bytes zero.
    int bytes = desc.Format == D3DFMT_R5G6B5 ? 2 : 4;
    for (UINT y = 0; y < desc.Height; ++y) {
      const uint8_t* row = static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch;
      for (UINT x = 0; x < desc.Width; ++x) {
        uint32_t value = 0;
        std::memcpy(&value, row + x * bytes, bytes);
        // The X byte of X8R8G8B8 is masked off so results compare as 0x00RRGGBB. Other formats
        // keep their alpha, so an A8R8G8B8 pixel of alpha 0x80 over black reads 0x80000000.
        pixels[y * desc.Width + x] = desc.Format == D3DFMT_X8R8G8B8 ? value & 0xFFFFFF : value;
      }
    }
    copy->UnlockRect();
    copy->Release();
    if (target == nullptr) surface->Release();
    return pixels;
  }

  void Quad(float x1, float y1, float x2, float y2, uint32_t color) {
    // Two triangles, (x1,y1)(x2,y1)(x1,y2) and (x2,y2)(x1,y2)(x2,y1), cover the rectangle. Each
    // vertex has z 0, rhw 1 and the same colour.
    RhwVertex v[6] = {{x1, y1, 0, 1, color}, {x2, y1, 0, 1, color}, {x1, y2, 0, 1, color},
                      {x2, y2, 0, 1, color}, {x1, y2, 0, 1, color}, {x2, y1, 0, 1, color}};
    device_->SetFVF(kRhwFvf);
    EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, v, sizeof(RhwVertex)), D3D_OK);
  }

  // A graphic-style quad: texture coordinates 0..1, half-pixel offset as the engine gives it.
  void TexturedQuad(float x1, float y1, float x2, float y2, uint32_t color) {
    // Under Direct3D 9 rasterisation, shifting by half a pixel puts texel centres on pixel
    // centres. A 4 x 2 texture drawn over 4 x 2 pixels therefore gives exactly one texel per
    // pixel.
    TexturedVertex v[6] = {{x1 - 0.5f, y1 - 0.5f, 0, 1, color, 0, 0}, {x2 - 0.5f, y1 - 0.5f, 0, 1, color, 1, 0},
                           {x1 - 0.5f, y2 - 0.5f, 0, 1, color, 0, 1}, {x2 - 0.5f, y2 - 0.5f, 0, 1, color, 1, 1},
                           {x1 - 0.5f, y2 - 0.5f, 0, 1, color, 0, 1}, {x2 - 0.5f, y1 - 0.5f, 0, 1, color, 1, 0}};
    device_->SetFVF(kTexturedFvf);
    EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, v, sizeof(TexturedVertex)), D3D_OK);
  }

  // A MANAGED texture filled with one 32-bit value per texel, row by row.
  IDirect3DTexture9* MakeTexture(int width, int height, D3DFORMAT format, const std::vector<uint32_t>& texels) {
    IDirect3DTexture9* texture = nullptr;
    EXPECT_EQ(device_->CreateTexture(width, height, 1, 0, format, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    D3DLOCKED_RECT locked{};
    EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    // Only the two 32-bit formats copy 4 bytes. Any other format copies the first 2 bytes in
    // memory of each 32-bit value.
    int bytes = format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8 ? 4 : 2;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * bytes, &texels[y * width + x], bytes);
      }
    }
    EXPECT_EQ(texture->UnlockRect(0), D3D_OK);
    return texture;
  }

  void Stage(DWORD stage, DWORD color_op, DWORD color1, DWORD color2, DWORD alpha_op, DWORD alpha1, DWORD alpha2) {
    device_->SetTextureStageState(stage, D3DTSS_COLOROP, color_op);
    device_->SetTextureStageState(stage, D3DTSS_COLORARG1, color1);
    device_->SetTextureStageState(stage, D3DTSS_COLORARG2, color2);
    device_->SetTextureStageState(stage, D3DTSS_ALPHAOP, alpha_op);
    device_->SetTextureStageState(stage, D3DTSS_ALPHAARG1, alpha1);
    device_->SetTextureStageState(stage, D3DTSS_ALPHAARG2, alpha2);
  }

  // An A8R8G8B8 render-target texture made the current target, culling off; its level 0 in `surface`.
  IDirect3DTexture9* TargetTexture(int width, int height, IDirect3DSurface9** surface) {
    IDirect3DTexture9* target = nullptr;
    // The surface output is set to null before any early return, so a caller sees null on failure.
    // The level-0 surface carries a reference that the caller must release.
    EXPECT_EQ(device_->CreateTexture(width, height, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target,
                                     nullptr),
              D3D_OK);
    *surface = nullptr;
    if (target == nullptr) return nullptr;
    EXPECT_EQ(target->GetSurfaceLevel(0, surface), D3D_OK);
    EXPECT_EQ(device_->SetRenderTarget(0, *surface), D3D_OK);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    return target;
  }

  // ASSERT inside a void helper ends only the helper on failure, not the calling test.
  void ClearTo(D3DCOLOR color) { ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, color, 1.0f, 0), D3D_OK); }

  HWND window_ = nullptr;
  IDirect3D9* d3d_ = nullptr;
  IDirect3DDevice9* device_ = nullptr;
  D3DPRESENT_PARAMETERS parameters_{};
};

// Channels of 0x00RRGGBB pixels within `tolerance` of each other.
inline ::testing::AssertionResult NearColor(uint32_t actual, uint32_t expected, int tolerance) {
  // Shifts 0, 8 and 16 compare blue, green and red, and the top byte is never compared. For
  // example, 0x102030 against 0x102035 with tolerance 4 fails on blue, which differs by 5.
  for (int shift = 0; shift <= 16; shift += 8) {
    int a = static_cast<int>((actual >> shift) & 0xFF), e = static_cast<int>((expected >> shift) & 0xFF);
    if (a - e > tolerance || e - a > tolerance) {
      char text[80];
      std::snprintf(text, sizeof(text), "0x%06X is not within %d of 0x%06X", actual, tolerance, expected);
      return ::testing::AssertionFailure() << text;
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace tervalo::platform
