// alpha_only_texture_test.cpp -- the one-byte alpha format: locks, sampling as alpha, and gating the alpha test
// from a second stage.
#include <cstring>

#include "tests/d3d9/device_fixture.h"

namespace tervalo::platform {
namespace {

// 4 x 2 alpha bytes.
const uint8_t kAlphas[8] = {0x00, 0x80, 0xFF, 0x12, 0x00, 0x00, 0x40, 0xFF};

// A dynamic alpha-only texture in the default pool, written through a lock.
IDirect3DTexture9* MakeAlphaTexture(IDirect3DDevice9* device) {
  IDirect3DTexture9* texture = nullptr;
  EXPECT_EQ(device->CreateTexture(4, 2, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8, D3DPOOL_DEFAULT, &texture, nullptr), D3D_OK);
  if (texture == nullptr) return nullptr;
  D3DLOCKED_RECT locked{};
  EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
  EXPECT_EQ(locked.Pitch, 4);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(static_cast<uint8_t*>(locked.pBits)[i], 0) << "starts zeroed";
  for (int y = 0; y < 2; ++y) std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, kAlphas + 4 * y, 4);
  EXPECT_EQ(texture->UnlockRect(0), D3D_OK);
  return texture;
}

TEST_F(DeviceTest, AlphaOnlyTexturesAreOfferedForSamplingNotForRendering) {
  EXPECT_EQ(d3d_->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_A8), D3D_OK);
  EXPECT_EQ(d3d_->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE,
                                    D3DFMT_A8),
            D3DERR_NOTAVAILABLE);
  IDirect3DTexture9* texture = MakeAlphaTexture(device_);
  ASSERT_NE(texture, nullptr);
  // A second lock reads the bytes back from the device's copy, a rectangle at its own place.
  RECT part{1, 1, 3, 2};
  D3DLOCKED_RECT locked{};
  ASSERT_EQ(texture->LockRect(0, &locked, &part, D3DLOCK_READONLY), D3D_OK);
  EXPECT_EQ(static_cast<uint8_t*>(locked.pBits)[0], 0x00);
  EXPECT_EQ(static_cast<uint8_t*>(locked.pBits)[1], 0x40);
  texture->UnlockRect(0);
  texture->Release();
}

TEST_F(DeviceTest, AlphaOnlyTexturesSampleAsBlackWithTheirAlpha) {
  IDirect3DSurface9* surface = nullptr;
  IDirect3DTexture9* target = TargetTexture(4, 2, &surface);
  ASSERT_NE(target, nullptr);
  IDirect3DTexture9* alpha = MakeAlphaTexture(device_);
  ASSERT_NE(alpha, nullptr);
  Stage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
  device_->SetTexture(0, alpha);
  ClearTo(0xFFFFFFFF);
  TexturedQuad(0, 0, 4, 2, 0xFFFFFFFF);
  std::vector<uint32_t> pixels = ReadTarget(surface);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(pixels[i], static_cast<uint32_t>(kAlphas[i]) << 24) << "texel " << i;
  device_->SetTexture(0, nullptr);
  alpha->Release();
  surface->Release();
  target->Release();
}

// Colour from the first stage, alpha from an alpha-only texture on the second with the same coordinates:
// the alpha test lets colour through where the byte is 0 (EQUAL 0), or everywhere else (NOTEQUAL 0).
TEST_F(DeviceTest, AnAlphaOnlySecondStageGatesTheAlphaTest) {
  device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  IDirect3DTexture9* color = MakeTexture(4, 2, D3DFMT_X8R8G8B8, std::vector<uint32_t>(8, 0x00336699));
  IDirect3DTexture9* alpha = MakeAlphaTexture(device_);
  ASSERT_NE(alpha, nullptr);
  Stage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
  Stage(1, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT);
  device_->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
  device_->SetTexture(0, color);
  device_->SetTexture(1, alpha);
  device_->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
  device_->SetRenderState(D3DRS_ALPHAREF, 0);
  for (DWORD func : {D3DCMP_EQUAL, D3DCMP_NOTEQUAL}) {
    SCOPED_TRACE(func);
    device_->SetRenderState(D3DRS_ALPHAFUNC, func);
    ClearTo(0x00FF0000);
    TexturedQuad(0, 0, 4, 2, 0xFFFFFFFF);
    std::vector<uint32_t> pixels = ReadTarget();
    for (int i = 0; i < 8; ++i) {
      bool through = (kAlphas[i] == 0) == (func == D3DCMP_EQUAL);
      EXPECT_EQ(pixels[i % 4 + 64 * (i / 4)], through ? 0x336699u : 0xFF0000u) << "texel " << i;
    }
  }
  device_->SetTexture(0, nullptr);
  device_->SetTexture(1, nullptr);
  color->Release();
  alpha->Release();
}

}  // namespace
}  // namespace tervalo::platform
