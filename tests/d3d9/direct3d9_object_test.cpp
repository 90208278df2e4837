// direct3d9_object_test.cpp -- the Direct3D 9 object: entry points, capabilities, formats and switches.
#include <gtest/gtest.h>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_test.h"
#include "platform/window/headless_control.h"

namespace tervalo::platform {
namespace {

// Switches and call counts are reset before and after each test, so one test's switches never
// reach the next; TearDown also checks that every object made was released.
class Direct3D9ObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetD3D9TestSwitches();
    ResetD3D9CallCounts();
  }
  void TearDown() override {
    ResetD3D9TestSwitches();
    EXPECT_EQ(CountLiveD3D9Objects(), 0);
  }
};

TEST_F(Direct3D9ObjectTest, ExObjectIsOfferedUnlessSwitchedOff) {
  IDirect3D9Ex* ex = nullptr;
  ASSERT_EQ(Direct3DCreate9Ex(D3D_SDK_VERSION, &ex), D3D_OK);
  ASSERT_NE(ex, nullptr);
  // Release returning 0 shows the Ex object started with one reference.
  EXPECT_EQ(ex->Release(), 0u);

  // 31 is not D3D_SDK_VERSION, so both entry points refuse it, and the Ex form clears its output.
  EXPECT_EQ(Direct3DCreate9Ex(31, &ex), D3DERR_INVALIDCALL);
  EXPECT_EQ(ex, nullptr);
  EXPECT_EQ(Direct3DCreate9(31), nullptr);

  D3D9TestSwitches switches;
  switches.no_ex = true;
  SetD3D9TestSwitches(switches);
  // With no_ex set only the Ex entry point is refused; the plain object still works and counts
  // references from one.
  EXPECT_EQ(Direct3DCreate9Ex(D3D_SDK_VERSION, &ex), D3DERR_NOTAVAILABLE);
  EXPECT_EQ(ex, nullptr);
  IDirect3D9* plain = Direct3DCreate9(D3D_SDK_VERSION);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->AddRef(), 2u);
  EXPECT_EQ(plain->Release(), 1u);
  EXPECT_EQ(plain->Release(), 0u);
}

TEST_F(Direct3D9ObjectTest, CapsReportShaderModelTwoBlendOpTempArgumentsAndEightStages) {
  IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
  D3DCAPS9 caps{};
  ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
  // The version words use the D3D encoding, 0xFFFE for vertex and 0xFFFF for pixel shaders in the
  // high half and major and minor bytes below, so 0x0200 is model 2.0.
  EXPECT_EQ(caps.VertexShaderVersion, 0xFFFE0200u);
  EXPECT_EQ(caps.PixelShaderVersion, 0xFFFF0200u);
  // 0xC00 covers the blend-op and temporary-argument bits, both set by default.
  EXPECT_EQ(caps.PrimitiveMiscCaps & 0xC00u, 0xC00u);
  EXPECT_EQ(caps.MaxTextureBlendStages, 8u);
  EXPECT_EQ(caps.MaxSimultaneousTextures, 8u);
  EXPECT_EQ(caps.MaxTextureWidth, 2048u);
  EXPECT_EQ(caps.MaxTextureHeight, 2048u);
  EXPECT_EQ(caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY, 0u);

  D3D9TestSwitches switches;
  switches.no_blend_op = true;
  switches.square_only = true;
  switches.vertex_shader_version = D3DVS_VERSION(3, 0);
  switches.pixel_shader_version = D3DPS_VERSION(1, 4);
  // The switches change the caps reported by the same object at once: blend-op cleared, TEMP
  // arguments kept, square-only set, shader models 3.0 vertex and 1.4 pixel.
  SetD3D9TestSwitches(switches);
  ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
  EXPECT_EQ(caps.PrimitiveMiscCaps & D3DPMISCCAPS_BLENDOP, 0u);
  EXPECT_NE(caps.PrimitiveMiscCaps & D3DPMISCCAPS_TSSARGTEMP, 0u);
  EXPECT_NE(caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY, 0u);
  EXPECT_EQ(caps.VertexShaderVersion, 0xFFFE0300u);
  EXPECT_EQ(caps.PixelShaderVersion, 0xFFFF0104u);
  d3d->Release();
}

struct FormatCase {
  D3DFORMAT format;
  DWORD usage;
  D3DRESOURCETYPE resource;
  HRESULT expected;
};

TEST_F(Direct3D9ObjectTest, OffersTheFiveTextureFormatsThreeTargetsAndD16) {
  // Plain textures accept five formats, render targets only the three without 1- or 4-bit alpha,
  // and depth only D16.
  const FormatCase cases[] = {
      {D3DFMT_R5G6B5, 0, D3DRTYPE_TEXTURE, D3D_OK},
      {D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3D_OK},
      {D3DFMT_A8R8G8B8, 0, D3DRTYPE_TEXTURE, D3D_OK},
      {D3DFMT_A1R5G5B5, 0, D3DRTYPE_TEXTURE, D3D_OK},
      {D3DFMT_A4R4G4B4, 0, D3DRTYPE_TEXTURE, D3D_OK},
      {D3DFMT_X1R5G5B5, 0, D3DRTYPE_TEXTURE, D3DERR_NOTAVAILABLE},
      {D3DFMT_DXT1, 0, D3DRTYPE_TEXTURE, D3DERR_NOTAVAILABLE},
      {D3DFMT_DXT5, 0, D3DRTYPE_TEXTURE, D3DERR_NOTAVAILABLE},
      {D3DFMT_R5G6B5, D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3D_OK},
      {D3DFMT_X8R8G8B8, D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3D_OK},
      {D3DFMT_A8R8G8B8, D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3D_OK},
      {D3DFMT_A4R4G4B4, D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DERR_NOTAVAILABLE},
      {D3DFMT_A1R5G5B5, D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DERR_NOTAVAILABLE},
      {D3DFMT_D16, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3D_OK},
      {D3DFMT_D24X8, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DERR_NOTAVAILABLE},
      {D3DFMT_X8R8G8B8, 0, D3DRTYPE_VOLUMETEXTURE, D3D_OK},
  };
  IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
  for (const FormatCase& c : cases) {
    // The adapter format is X8R8G8B8 for every case.
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, c.usage, c.resource, c.format), c.expected)
        << "format " << c.format << " usage " << c.usage;
  }
  EXPECT_EQ(d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_R5G6B5, D3DFMT_D16), D3D_OK);
  EXPECT_EQ(d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_R5G6B5, D3DFMT_D32),
            D3DERR_NOTAVAILABLE);
  DWORD quality = 0;
  // Windowed with no multisampling is available with one quality level; two samples are refused.
  EXPECT_EQ(d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 1, 0, &quality), D3D_OK);
  EXPECT_EQ(quality, 1u);
  EXPECT_EQ(d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 1, 2, &quality),
            D3DERR_NOTAVAILABLE);
  d3d->Release();
}

TEST_F(Direct3D9ObjectTest, DesktopFormatFollowsTheDesktopDepth) {
  IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
  D3DDISPLAYMODE mode{};
  // A 16-bit desktop reports R5G6B5 and a 32-bit one X8R8G8B8, each with the desktop's size.
  SetHeadlessDesktop(1024, 768, 16);
  ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &mode), D3D_OK);
  EXPECT_EQ(mode.Format, D3DFMT_R5G6B5);
  EXPECT_EQ(mode.Width, 1024u);
  EXPECT_EQ(mode.Height, 768u);
  SetHeadlessDesktop(1280, 1024, 32);
  ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &mode), D3D_OK);
  EXPECT_EQ(mode.Format, D3DFMT_X8R8G8B8);
  // Every mode is listed in both formats.
  UINT count16 = d3d->GetAdapterModeCount(0, D3DFMT_R5G6B5);
  EXPECT_GT(count16, 0u);
  EXPECT_EQ(d3d->GetAdapterModeCount(0, D3DFMT_X8R8G8B8), count16);
  // A8R8G8B8 lists no modes.
  EXPECT_EQ(d3d->GetAdapterModeCount(0, D3DFMT_A8R8G8B8), 0u);
  ASSERT_EQ(d3d->EnumAdapterModes(0, D3DFMT_R5G6B5, 0, &mode), D3D_OK);
  EXPECT_EQ(mode.Format, D3DFMT_R5G6B5);
  // Mode indices run from 0 to count-1, so the count itself is out of range.
  EXPECT_EQ(d3d->EnumAdapterModes(0, D3DFMT_R5G6B5, count16, &mode), D3DERR_INVALIDCALL);
  d3d->Release();
}

TEST_F(Direct3D9ObjectTest, CreateDeviceFailsCleanlyWhenSwitchedToFail) {
  D3D9TestSwitches switches;
  switches.create_device_fails = true;
  SetD3D9TestSwitches(switches);
  IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
  D3DPRESENT_PARAMETERS parameters{};
  parameters.BackBufferWidth = 64;
  parameters.BackBufferHeight = 48;
  parameters.Windowed = 1;
  // The output starts non-null so the test can see CreateDevice write null on failure.
  IDirect3DDevice9* device = reinterpret_cast<IDirect3DDevice9*>(1);
  EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_MIXED_VERTEXPROCESSING, &parameters, &device),
            D3DERR_NOTAVAILABLE);
  EXPECT_EQ(device, nullptr);
  // The failing call is still counted.
  EXPECT_EQ(GetD3D9CallCounts().create_device, 1);
  d3d->Release();
}

}  // namespace
}  // namespace tervalo::platform
