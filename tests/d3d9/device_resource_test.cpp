// device_resource_test.cpp -- formats through Lock and the copies, volume textures, shaders, refusals.
#include <cstring>

#include "tests/d3d9/device_fixture.h"

namespace tervalo::platform {
namespace {

// Each case gives one format with its four 2 x 2 texels, row by row, and the colour each texel
// should show once drawn.
struct FormatCase {
  D3DFORMAT format;
  uint32_t texels[4];    // raw values in the format
  uint32_t expected[4];  // ARGB8888 after sampling onto an A8R8G8B8 target
};

// 5- and 6-bit channels widen as OpenGL normalises them: round(v * 255 / max).
const FormatCase kFormats[] = {
    {D3DFMT_A8R8G8B8, {0x80FF4020, 0x00123456, 0xFFFFFFFF, 0x7F000000}, {0x80FF4020, 0x00123456, 0xFFFFFFFF, 0x7F000000}},
    {D3DFMT_X8R8G8B8, {0x00FF4020, 0x12123456, 0xFFFFFFFF, 0x00000000}, {0xFFFF4020, 0xFF123456, 0xFFFFFFFF, 0xFF000000}},
    {D3DFMT_R5G6B5, {0xF800, 0x07E0, 0x001F, 0x8410}, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF848284}},
    {D3DFMT_A1R5G5B5, {0xFC00, 0x03E0, 0x801F, 0x4210}, {0xFFFF0000, 0x0000FF00, 0xFF0000FF, 0x00848484}},
    {D3DFMT_A4R4G4B4, {0xF800, 0x80F0, 0x0F0F, 0x1234}, {0xFF880000, 0x8800FF00, 0x00FF00FF, 0x11223344}},
};

TEST_F(DeviceTest, EveryTextureFormatSurvivesLockUploadAndSampling) {
  IDirect3DSurface9* target_surface = nullptr;
  // A 2 x 2 target under a 2 x 2 quad maps each texel to exactly one pixel. Both colour and alpha
  // select the texture, so each pixel is the sampled texel itself. For example, in R5G6B5, 0x8410
  // has red 16, green 32 and blue 16. These widen to round(16 * 255 / 31) = 0x84 and round(32 *
  // 255 / 63) = 0x82, giving 0xFF848284.
  IDirect3DTexture9* target = TargetTexture(2, 2, &target_surface);
  ASSERT_NE(target, nullptr);
  Stage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
  for (const FormatCase& c : kFormats) {
    IDirect3DTexture9* texture =
        MakeTexture(2, 2, c.format, {c.texels[0], c.texels[1], c.texels[2], c.texels[3]});
    // The client copy reads back as written, with the pitch of the format.
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    // Two texels per row at 4 or 2 bytes each means the client copy has no padding at the end of a
    // row.
    int bytes = c.format == D3DFMT_A8R8G8B8 || c.format == D3DFMT_X8R8G8B8 ? 4 : 2;
    EXPECT_EQ(locked.Pitch, 2 * bytes);
    uint32_t first = 0;
    // Only the format's own bytes are copied into a zeroed word, so a 16-bit texel compares
    // against its raw value.
    std::memcpy(&first, locked.pBits, bytes);
    EXPECT_EQ(first, c.texels[0]);
    texture->UnlockRect(0);

    device_->SetTexture(0, texture);
    // Clearing to 0 first means a texel that was not drawn would show as 0.
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
    TexturedQuad(0, 0, 2, 2, 0xFFFFFFFF);
    std::vector<uint32_t> pixels = ReadTarget(target_surface);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(pixels[i], c.expected[i]) << "format " << c.format << " texel " << i;
    // The texture is unbound before it is released.
    device_->SetTexture(0, nullptr);
    texture->Release();
  }
  target_surface->Release();
  target->Release();
}

TEST_F(DeviceTest, TargetFormatsRoundTripThroughUpdateSurfaceAndGetRenderTargetData) {
  for (const FormatCase& c : kFormats) {
    // Only the 32-bit formats and R5G6B5 are tried as render targets here.
    if (c.format != D3DFMT_A8R8G8B8 && c.format != D3DFMT_X8R8G8B8 && c.format != D3DFMT_R5G6B5) continue;
    IDirect3DSurface9* source = nullptr;
    ASSERT_EQ(device_->CreateOffscreenPlainSurface(2, 2, c.format, D3DPOOL_SYSTEMMEM, &source, nullptr), D3D_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(source->LockRect(&locked, nullptr, 0), D3D_OK);
    int bytes = c.format == D3DFMT_R5G6B5 ? 2 : 4;
    for (int i = 0; i < 4; ++i) {
      // Texel i goes to row i / 2 and column i % 2. Each row starts at a multiple of Pitch.
      std::memcpy(static_cast<uint8_t*>(locked.pBits) + (i / 2) * locked.Pitch + (i % 2) * bytes, &c.texels[i], bytes);
    }
    source->UnlockRect();
    IDirect3DSurface9* target = nullptr;
    ASSERT_EQ(device_->CreateRenderTarget(2, 2, c.format, D3DMULTISAMPLE_NONE, 0, 0, &target, nullptr), D3D_OK);
    ASSERT_EQ(device_->UpdateSurface(source, nullptr, target, nullptr), D3D_OK);
    std::vector<uint32_t> pixels = ReadTarget(target);
    for (int i = 0; i < 4; ++i) {
      // An X8R8G8B8 target reads back with its top byte cleared. The other formats read back
      // exactly as written, and R5G6B5 reads back as its raw 16-bit value.
      uint32_t expected = c.format == D3DFMT_X8R8G8B8 ? c.texels[i] & 0xFFFFFF : c.texels[i];
      EXPECT_EQ(pixels[i], expected) << "format " << c.format << " pixel " << i;
    }
    target->Release();
    source->Release();
  }
}

TEST_F(DeviceTest, StretchAndColorFillBetweenTargets) {
  IDirect3DSurface9* small = nullptr;
  IDirect3DSurface9* large = nullptr;
  ASSERT_EQ(device_->CreateRenderTarget(2, 2, D3DFMT_X8R8G8B8, 0, 0, 0, &small, nullptr), D3D_OK);
  ASSERT_EQ(device_->CreateRenderTarget(4, 4, D3DFMT_R5G6B5, 0, 0, 0, &large, nullptr), D3D_OK);
  RECT left{0, 0, 1, 2}, right{1, 0, 2, 2};
  ASSERT_EQ(device_->ColorFill(small, &left, 0xFFFF0000), D3D_OK);
  ASSERT_EQ(device_->ColorFill(small, &right, 0xFF0000FF), D3D_OK);
  // Without a filter, each source pixel becomes a 2 x 2 block in the 4 x 4 target. The copy
  // converts to R5G6B5, so red reads back as 0xF800 and blue as 0x001F.
  ASSERT_EQ(device_->StretchRect(small, nullptr, large, nullptr, D3DTEXF_NONE), D3D_OK);
  std::vector<uint32_t> pixels = ReadTarget(large);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) EXPECT_EQ(pixels[y * 4 + x], x < 2 ? 0xF800u : 0x001Fu) << x << "," << y;
  }
  RECT outside{0, 0, 5, 5};
  // A 5 x 5 destination does not fit the 4 x 4 target. Stretching a surface onto itself is also
  // refused.
  EXPECT_EQ(device_->StretchRect(small, nullptr, large, &outside, D3DTEXF_NONE), D3DERR_INVALIDCALL);
  EXPECT_EQ(device_->StretchRect(small, nullptr, small, nullptr, D3DTEXF_NONE), D3DERR_INVALIDCALL);
  small->Release();
  large->Release();
}

TEST_F(DeviceTest, LockableBackBufferLocksAndWritesBack) {
  ClearTo(0x00102030);
  IDirect3DSurface9* back = nullptr;
  ASSERT_EQ(device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
  RECT rect{4, 2, 6, 3};
  D3DLOCKED_RECT locked{};
  // pBits points at pixel (4, 2), the rectangle's top-left, so index 1 is pixel (5, 2).
  ASSERT_EQ(back->LockRect(&locked, &rect, 0), D3D_OK);
  EXPECT_EQ(static_cast<const uint32_t*>(locked.pBits)[0] & 0xFFFFFF, 0x102030u);
  EXPECT_EQ(back->LockRect(&locked, &rect, 0), D3DERR_INVALIDCALL);  // already locked
  static_cast<uint32_t*>(locked.pBits)[1] = 0xFFABCDEF;
  ASSERT_EQ(back->UnlockRect(), D3D_OK);
  std::vector<uint32_t> pixels = ReadTarget();
  EXPECT_EQ(pixels[2 * kWidth + 4], 0x102030u);
  // The write reaches the target, and the readback keeps only the low 24 bits, so 0xFFABCDEF shows
  // as 0xABCDEF.
  EXPECT_EQ(pixels[2 * kWidth + 5], 0xABCDEFu);
  RECT outside{60, 40, 70, 48};
  // x 60..70 reaches past the 64-pixel width.
  EXPECT_EQ(back->LockRect(&locked, &outside, 0), D3DERR_INVALIDCALL);
  back->Release();
}

TEST_F(DeviceTest, SystemMemoryTexturesReachDefaultTexturesThroughUpdateTexture) {
  IDirect3DTexture9* staging = nullptr;
  IDirect3DTexture9* device_texture = nullptr;
  ASSERT_EQ(device_->CreateTexture(4, 4, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &staging, nullptr),
            D3D_OK);
  ASSERT_EQ(device_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &device_texture, nullptr), D3D_OK);
  D3DLOCKED_RECT locked{};
  // A DEFAULT-pool texture cannot be locked. Its contents arrive only through UpdateTexture from
  // the SYSTEMMEM copy.
  EXPECT_EQ(device_texture->LockRect(0, &locked, nullptr, 0), D3DERR_INVALIDCALL);  // DEFAULT has no memory
  ASSERT_EQ(staging->LockRect(0, &locked, nullptr, 0), D3D_OK);
  for (int i = 0; i < 16; ++i) static_cast<uint32_t*>(locked.pBits)[i] = 0xFF00FF00;
  staging->UnlockRect(0);
  ASSERT_EQ(device_->UpdateTexture(staging, device_texture), D3D_OK);
  ClearTo(0);
  device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  device_->SetTexture(0, device_texture);
  Stage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
  TexturedQuad(0, 0, 4, 4, 0xFFFFFFFF);
  // Pixel (1, 1) lies inside the 4 x 4 textured quad.
  EXPECT_EQ(ReadTarget()[kWidth + 1], 0x00FF00u);
  device_->SetTexture(0, nullptr);
  staging->Release();
  device_texture->Release();
}

TEST_F(DeviceTest, VolumeTextureIsFilledThroughItsSystemMemorySource) {
  IDirect3DVolumeTexture9* volume = nullptr;
  IDirect3DVolumeTexture9* source = nullptr;
  ASSERT_EQ(device_->CreateVolumeTexture(128, 128, 128, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &volume, nullptr),
            D3D_OK);
  ASSERT_EQ(device_->CreateVolumeTexture(128, 128, 128, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &source, nullptr),
            D3D_OK);
  D3DLOCKED_BOX box{};
  ASSERT_EQ(source->LockBox(0, &box, nullptr, 0), D3D_OK);
  // 128 texels * 4 bytes gives a 512-byte row. A slice is 128 rows.
  EXPECT_EQ(box.RowPitch, 512);
  EXPECT_EQ(box.SlicePitch, 512 * 128);
  // The last voxel, (127, 127, 127), sits at index 127 * 16384 + 127 * 128 + 127. Writing it shows
  // the locked box spans all 128 * 128 * 128 * 4 bytes.
  static_cast<uint32_t*>(box.pBits)[127 * 128 * 128 + 127 * 128 + 127] = 0xFFFFFFFF;
  ASSERT_EQ(source->UnlockBox(0), D3D_OK);
  EXPECT_EQ(device_->UpdateTexture(source, volume), D3D_OK);
  EXPECT_EQ(volume->LockBox(0, &box, nullptr, 0), D3DERR_INVALIDCALL);  // DEFAULT pool
  source->Release();
  volume->Release();
}

TEST_F(DeviceTest, ShaderCodeIsGlslAndBadCodeIsRefused) {
  const char vertex[] = "#version 330 core\nlayout(location = 0) in vec4 p;\nvoid main() { gl_Position = p; }\n";
  const char pixel[] = "#version 330 core\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n";
  IDirect3DVertexShader9* vs = nullptr;
  IDirect3DPixelShader9* ps = nullptr;
  // The shader "code" is GLSL source text, including its terminating zero, passed through the
  // DWORD pointer.
  ASSERT_EQ(device_->CreateVertexShader(reinterpret_cast<const DWORD*>(vertex), &vs), D3D_OK);
  ASSERT_EQ(device_->CreatePixelShader(reinterpret_cast<const DWORD*>(pixel), &ps), D3D_OK);
  EXPECT_EQ(device_->SetVertexShader(vs), D3D_OK);
  EXPECT_EQ(device_->SetVertexShader(nullptr), D3D_OK);
  vs->Release();
  ps->Release();
  const char broken[] = "#version 330 core\nvoid main() { this is not code }\n";
  // ps still holds the released pointer at this point, so the check below shows the failed
  // creation writes null into it.
  EXPECT_EQ(device_->CreatePixelShader(reinterpret_cast<const DWORD*>(broken), &ps), D3DERR_INVALIDCALL);
  EXPECT_EQ(ps, nullptr);
}

TEST_F(DeviceTest, BadSizesAndArgumentsAreRefusedWithoutHarm) {
  IDirect3DTexture9* texture = nullptr;
  // Each of these texture requests, too wide, zero width, DXT1, or an A4R4G4B4 render target, is
  // answered as out of video memory, and no texture is produced.
  EXPECT_EQ(device_->CreateTexture(4096, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
            D3DERR_OUTOFVIDEOMEMORY);
  EXPECT_EQ(texture, nullptr);
  EXPECT_EQ(device_->CreateTexture(0, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
            D3DERR_OUTOFVIDEOMEMORY);
  EXPECT_EQ(device_->CreateTexture(16, 16, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &texture, nullptr),
            D3DERR_OUTOFVIDEOMEMORY);
  EXPECT_EQ(device_->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A4R4G4B4, D3DPOOL_DEFAULT, &texture,
                                   nullptr),
            D3DERR_OUTOFVIDEOMEMORY);
  IDirect3DSurface9* surface = nullptr;
  EXPECT_EQ(device_->CreateRenderTarget(100000, 4, D3DFMT_X8R8G8B8, 0, 0, 0, &surface, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, nullptr, 20), D3DERR_INVALIDCALL);
  device_->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
  RhwVertex v[3] = {};
  // A stride of 8 bytes is shorter than the 20-byte RhwVertex that the FVF describes.
  EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, 8), D3DERR_INVALIDCALL);  // stride below the format
  uint16_t indices[3] = {0, 1, 7};
  // Index 7 lies outside the three vertices given.
  EXPECT_EQ(device_->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 3, 1, indices, D3DFMT_INDEX16, v, sizeof(RhwVertex)),
            D3DERR_INVALIDCALL);
  EXPECT_EQ(device_->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3DERR_INVALIDCALL);  // no depth surface
  // Scene calls must pair up. An EndScene with no scene open fails, and so does a second
  // BeginScene before EndScene.
  EXPECT_EQ(device_->EndScene(), D3DERR_INVALIDCALL);
  EXPECT_EQ(device_->BeginScene(), D3D_OK);
  EXPECT_EQ(device_->BeginScene(), D3DERR_INVALIDCALL);
  EXPECT_EQ(device_->EndScene(), D3D_OK);
}

TEST_F(DeviceTest, DepthSurfaceKeepsTheNearerDraw) {
  IDirect3DSurface9* depth = nullptr;
  ASSERT_EQ(device_->CreateDepthStencilSurface(64, 64, D3DFMT_D16, 0, 0, 1, &depth, nullptr), D3D_OK);
  ASSERT_EQ(device_->SetDepthStencilSurface(depth), D3D_OK);
  // The depth is cleared to 1.0, so the first draw passes LESSEQUAL everywhere it covers.
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
  device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  device_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
  device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
  device_->SetFVF(kRhwFvf);
  RhwVertex near_quad[3] = {{0, 0, 0.2f, 1, 0xFFFF0000}, {8, 0, 0.2f, 1, 0xFFFF0000}, {0, 8, 0.2f, 1, 0xFFFF0000}};
  RhwVertex far_quad[3] = {{0, 0, 0.6f, 1, 0xFF00FF00}, {8, 0, 0.6f, 1, 0xFF00FF00}, {0, 8, 0.6f, 1, 0xFF00FF00}};
  ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, near_quad, sizeof(RhwVertex)), D3D_OK);
  ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, far_quad, sizeof(RhwVertex)), D3D_OK);
  // The far triangle at 0.6 fails against the 0.2 already stored, so pixel (1, 1) keeps the near
  // red.
  EXPECT_EQ(ReadTarget()[kWidth + 1], 0xFF0000u);
  device_->SetDepthStencilSurface(nullptr);
  depth->Release();
}

}  // namespace
}  // namespace tervalo::platform

namespace tervalo::platform {
namespace {

TEST_F(DeviceTest, LlvmpipeCountsAsSoftwareAndNamesItselfInTheIdentifier) {
  D3DADAPTER_IDENTIFIER9 identifier{};
  ASSERT_EQ(d3d_->GetAdapterIdentifier(0, 0, &identifier), D3D_OK);
  // The tests run on Mesa's software rasteriser through SDL's offscreen driver.
  EXPECT_NE(std::strstr(identifier.Description, "llvmpipe"), nullptr) << identifier.Description;
  // The device just created is reported as software-rendered as well.
  EXPECT_TRUE(IsLastD3D9DeviceSoftwareRendered());
}

}  // namespace
}  // namespace tervalo::platform

namespace tervalo::platform {
namespace {

TEST_F(DeviceTest, TargetsMadeAfterOthersWereReleasedReceiveTheirOwnDraws) {
  IDirect3DSurface9* back = nullptr;
  ASSERT_EQ(device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
  device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  const uint32_t colors[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
  for (uint32_t color : colors) {
    IDirect3DSurface9* target = nullptr;
    ASSERT_EQ(device_->CreateRenderTarget(4, 4, D3DFMT_X8R8G8B8, 0, 0, 0, &target, nullptr), D3D_OK);
    ASSERT_EQ(device_->SetRenderTarget(0, target), D3D_OK);
    ClearTo(0);
    Quad(0, 0, 4, 4, color);
    // Index 5 is pixel (1, 1) of the 4-wide target. The readback drops the colour's top byte.
    EXPECT_EQ(ReadTarget(target)[5], color & 0xFFFFFF);
    ASSERT_EQ(device_->SetRenderTarget(0, back), D3D_OK);
    target->Release();
  }
  // A depth surface taken away no longer tests the draws.
  IDirect3DSurface9* depth = nullptr;
  ASSERT_EQ(device_->CreateDepthStencilSurface(64, 64, D3DFMT_D16, 0, 0, 1, &depth, nullptr), D3D_OK);
  ASSERT_EQ(device_->SetDepthStencilSurface(depth), D3D_OK);
  // With depth 0.0 stored, a fragment at 0.5 fails LESSEQUAL, so the draw leaves nothing.
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 0.0f, 0), D3D_OK);  // nothing passes LESSEQUAL at 0.5
  device_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
  ClearTo(0);
  RhwVertex v[3] = {{0, 0, 0.5f, 1, 0xFFFFFFFF}, {8, 0, 0.5f, 1, 0xFFFFFFFF}, {0, 8, 0.5f, 1, 0xFFFFFFFF}};
  device_->SetFVF(kRhwFvf);
  // The return value goes unchecked; the pixel reads below carry the test.
  device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(RhwVertex));
  EXPECT_EQ(ReadTarget()[kWidth + 1], 0u);
  ASSERT_EQ(device_->SetDepthStencilSurface(nullptr), D3D_OK);
  depth->Release();
  // With the depth surface unset, the same draw passes even though ZENABLE is still on.
  device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(RhwVertex));
  EXPECT_EQ(ReadTarget()[kWidth + 1], 0xFFFFFFu);
  back->Release();
}

// Buffers report what they were made with, keep what is written through a lock, and the failure switch
// lets a given number of creations through.
TEST_F(DeviceTest, BuffersDescribeThemselvesAndTheFailureSwitchCountsCreations) {
  // XYZ, NORMAL and TEX1 take 12 + 12 + 8 = 32 bytes per vertex, so the 96-byte buffer holds three
  // vertices.
  const DWORD fvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;
  IDirect3DVertexBuffer9* vertices = nullptr;
  ASSERT_EQ(device_->CreateVertexBuffer(96, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, fvf, D3DPOOL_DEFAULT, &vertices,
                                        nullptr),
            D3D_OK);
  D3DVERTEXBUFFER_DESC vd{};
  ASSERT_EQ(vertices->GetDesc(&vd), D3D_OK);
  EXPECT_EQ(vd.Format, D3DFMT_VERTEXDATA);
  EXPECT_EQ(vd.Type, D3DRTYPE_VERTEXBUFFER);
  EXPECT_EQ(vd.Usage, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC);
  EXPECT_EQ(vd.Pool, D3DPOOL_DEFAULT);
  EXPECT_EQ(vd.Size, 96u);
  EXPECT_EQ(vd.FVF, fvf);
  void* data = nullptr;
  // Offset 90 plus 6 bytes ends exactly at the buffer's 96-byte end.
  ASSERT_EQ(vertices->Lock(90, 6, &data, 0), D3D_OK);
  std::memcpy(data, "abcdef", 6);
  vertices->Unlock();
  // Size 0 locks the whole buffer, so the six bytes written earlier appear at offset 90.
  ASSERT_EQ(vertices->Lock(0, 0, &data, 0), D3D_OK);
  EXPECT_EQ(std::memcmp(static_cast<uint8_t*>(data) + 90, "abcdef", 6), 0);
  vertices->Unlock();
  // 90 + 7 = 97 runs one byte past the end.
  EXPECT_EQ(vertices->Lock(90, 7, &data, 0), D3DERR_INVALIDCALL);  // past the end

  IDirect3DIndexBuffer9* indices = nullptr;
  ASSERT_EQ(device_->CreateIndexBuffer(12, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &indices, nullptr),
            D3D_OK);
  D3DINDEXBUFFER_DESC id{};
  ASSERT_EQ(indices->GetDesc(&id), D3D_OK);
  EXPECT_EQ(id.Format, D3DFMT_INDEX16);
  EXPECT_EQ(id.Type, D3DRTYPE_INDEXBUFFER);
  EXPECT_EQ(id.Usage, D3DUSAGE_WRITEONLY);
  EXPECT_EQ(id.Size, 12u);

  // Two buffers are made so far: one more goes through, then every creation fails.
  D3D9TestSwitches switches;
  switches.buffers_before_failure = 3;
  SetD3D9TestSwitches(switches);
  // The count includes both the vertex buffer and the index buffer. The limit of 3 therefore lets
  // exactly one more creation through.
  EXPECT_EQ(GetD3D9CallCounts().create_buffer, 2);
  IDirect3DVertexBuffer9* third = nullptr;
  IDirect3DVertexBuffer9* fourth = nullptr;
  IDirect3DIndexBuffer9* fifth = nullptr;
  EXPECT_EQ(device_->CreateVertexBuffer(4, 0, 0, D3DPOOL_DEFAULT, &third, nullptr), D3D_OK);
  // The fourth and fifth creations fail whether they are vertex or index buffers, and each leaves
  // its out pointer null.
  EXPECT_EQ(device_->CreateVertexBuffer(4, 0, 0, D3DPOOL_DEFAULT, &fourth, nullptr), D3DERR_OUTOFVIDEOMEMORY);
  EXPECT_EQ(fourth, nullptr);
  EXPECT_EQ(device_->CreateIndexBuffer(4, 0, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &fifth, nullptr),
            D3DERR_OUTOFVIDEOMEMORY);
  EXPECT_EQ(fifth, nullptr);
  // Each release returning 0 shows the test held the only reference to that buffer.
  EXPECT_EQ(third->Release(), 0u);
  EXPECT_EQ(indices->Release(), 0u);
  EXPECT_EQ(vertices->Release(), 0u);
}

}  // namespace
}  // namespace tervalo::platform
