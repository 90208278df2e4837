// device_raster_test.cpp -- pixel coverage of the device: top-left rule, flat shading, viewport clipping.
#include <cstring>

#include "tests/d3d9/device_fixture.h"

namespace tervalo::platform {
namespace {

TEST_F(DeviceTest, BoxCoversPixelsByTheTopLeftRule) {
  ClearTo(0);
  device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  ASSERT_EQ(device_->BeginScene(), D3D_OK);
  // The box spans x 2..6 and y 3..9. Its left and top edges cover pixels but its right and bottom
  // edges do not, so it lights x 2..5 and y 3..8.
  Quad(2, 3, 6, 9, 0xFFFFFFFF);
  ASSERT_EQ(device_->EndScene(), D3D_OK);
  std::vector<uint32_t> pixels = ReadTarget();
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      bool inside = x >= 2 && x <= 5 && y >= 3 && y <= 8;
      EXPECT_EQ(pixels[y * kWidth + x], inside ? 0xFFFFFFu : 0u) << x << "," << y;
    }
  }
}

TEST_F(DeviceTest, FlatShadingTakesTheFirstVertexColour) {
  ClearTo(0);
  device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  device_->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
  // RHW positions are screen pixels, so this triangle has two 40-pixel legs from the origin.
  RhwVertex v[3] = {{0, 0, 0, 1, 0xFF102030}, {40, 0, 0, 1, 0xFFFF0000}, {0, 40, 0, 1, 0xFF00FF00}};
  device_->SetFVF(kRhwFvf);
  ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(RhwVertex)), D3D_OK);
  std::vector<uint32_t> pixels = ReadTarget();
  int covered = 0;
  for (uint32_t pixel : pixels) {
    if (pixel == 0) continue;
    ++covered;
    EXPECT_EQ(pixel, 0x102030u);
  }
  // A right triangle with 40-pixel legs covers about 40 * 40 / 2 = 800 pixels, so more than 700
  // lit pixels shows that the whole triangle was drawn, all in the first vertex's colour.
  EXPECT_GT(covered, 700);

  // Gouraud blends the three colours.
  device_->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
  ClearTo(0);
  ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(RhwVertex)), D3D_OK);
  pixels = ReadTarget();
  // Pixel (10, 20) lies inside the triangle (10 + 20 < 40). Under Gouraud shading it no longer
  // shows the first vertex's colour alone.
  EXPECT_NE(pixels[20 * kWidth + 10], 0x102030u);
}

TEST_F(DeviceTest, ViewportClipsPrimitivesAndClears) {
  ClearTo(0);
  device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  // The viewport covers x 10..29 and y 5..19.
  D3DVIEWPORT9 viewport{10, 5, 20, 15, 0.0f, 1.0f};
  ASSERT_EQ(device_->SetViewport(&viewport), D3D_OK);
  Quad(0, 0, kWidth, kHeight, 0xFFFF0000);
  D3DRECT rects[2] = {{0, 0, 12, 8}, {28, 18, 64, 48}};
  // Clear rectangles are clipped to the viewport. The first one touches only x 10..11, y 5..7, and
  // the second only x 28..29, y 18..19.
  ASSERT_EQ(device_->Clear(2, rects, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0), D3D_OK);
  std::vector<uint32_t> pixels = ReadTarget();
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      uint32_t expected = 0;
      if (x >= 10 && x < 30 && y >= 5 && y < 20) {
        bool cleared = (x < 12 && y < 8) || (x >= 28 && y >= 18);
        expected = cleared ? 0x0000FFu : 0xFF0000u;
      }
      EXPECT_EQ(pixels[y * kWidth + x], expected) << x << "," << y;
    }
  }
  // A viewport reaching outside the target is refused and the old one stays.
  D3DVIEWPORT9 outside{50, 0, 20, 10, 0.0f, 1.0f};
  // A viewport at x 50 with width 20 reaches x 70, past the 64-pixel target.
  EXPECT_EQ(device_->SetViewport(&outside), D3DERR_INVALIDCALL);
  D3DVIEWPORT9 kept{};
  device_->GetViewport(&kept);
  EXPECT_EQ(kept.X, 10u);
  EXPECT_EQ(kept.Width, 20u);
}

TEST_F(DeviceTest, ScissorRectangleClipsWhenItsTestIsOn) {
  ClearTo(0);
  device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  // The scissor lights x 4..7 and y 4..5, which is 4 * 2 = 8 pixels.
  RECT scissor{4, 4, 8, 6};
  device_->SetScissorRect(&scissor);
  device_->SetRenderState(D3DRS_SCISSORTESTENABLE, 1);
  Quad(0, 0, kWidth, kHeight, 0xFF00FF00);
  std::vector<uint32_t> pixels = ReadTarget();
  int lit = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      bool inside = x >= 4 && x < 8 && y >= 4 && y < 6;
      EXPECT_EQ(pixels[y * kWidth + x], inside ? 0x00FF00u : 0u);
      lit += inside;
    }
  }
  EXPECT_EQ(lit, 8);
}

}  // namespace
}  // namespace tervalo::platform

namespace tervalo::platform {
namespace {

// The field order matches D3DFVF_XYZ | D3DFVF_DIFFUSE: three position floats, then the colour.
struct XyzVertex {
  float x, y, z;
  uint32_t color;
};

TEST_F(DeviceTest, UntransformedVerticesGoThroughTheTransformsAndTheViewport) {
  ClearTo(0);
  device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  // With lighting off, the vertex diffuse colour reaches the pixels unchanged.
  device_->SetRenderState(D3DRS_LIGHTING, 0);
  // World moves x by -1 (row vectors: the translation is the last row); view and projection stay identity.
  D3DMATRIX world{};
  for (int i = 0; i < 4; ++i) world.m[i][i] = 1.0f;
  // Row 3, column 0 is the x translation when vectors multiply as rows.
  world.m[3][0] = -1.0f;
  ASSERT_EQ(device_->SetTransform(D3DTS_WORLD, &world), D3D_OK);
  // The quad x 0..1, y -1..1 lands on clip x -1..0: the left half of the target.
  XyzVertex v[6] = {{0, 1, 0.5f, 0xFF00FF00}, {1, 1, 0.5f, 0xFF00FF00}, {0, -1, 0.5f, 0xFF00FF00},
                    {1, -1, 0.5f, 0xFF00FF00}, {0, -1, 0.5f, 0xFF00FF00}, {1, 1, 0.5f, 0xFF00FF00}};
  device_->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
  ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, v, sizeof(XyzVertex)), D3D_OK);
  std::vector<uint32_t> pixels = ReadTarget();
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      ASSERT_EQ(pixels[y * kWidth + x], x < kWidth / 2 ? 0x00FF00u : 0u) << x << "," << y;
    }
  }
}

}  // namespace
}  // namespace tervalo::platform
