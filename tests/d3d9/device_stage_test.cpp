// device_stage_test.cpp -- texture-stage operations, TEMP results, alpha test and blend operations on known colours.
#include <cstring>

#include "tests/d3d9/device_fixture.h"

namespace tervalo::platform {
namespace {

// Texture (160, 80, 40, a 128), diffuse (200, 100, 50, a 64), texture factor (20, 40, 60, a 255).
constexpr uint32_t kTexel = 0x80A05028;
constexpr uint32_t kDiffuse = 0x40C86432;
constexpr uint32_t kFactor = 0xFF14283C;

// One row of the operation table: stage 0's colour and alpha operations with their arguments, and
// what pixel (3, 3) should end up showing.
struct StageCase {
  const char* name;
  DWORD color_op, color1, color2;
  DWORD alpha_op, alpha1, alpha2;
  // Expected RGB as 0xRRGGBB; the drawn pixel may differ from it by one per channel.
  uint32_t rgb;    // expected colour result
  // Expected alpha as a single byte; with show_alpha it is read back as grey, so it is compared as
  // alpha * 0x010101.
  uint32_t alpha;  // expected alpha result
};

class DeviceStageTest : public DeviceTest {
 protected:
  // Draws a quad through stage 0 as given; stage 1 shows stage 0's alpha as grey when `show_alpha`.
  uint32_t RunStage(const StageCase& c, bool show_alpha) {
    ClearTo(0);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // The factor is what every TFACTOR argument reads.
    device_->SetRenderState(D3DRS_TEXTUREFACTOR, kFactor);
    // Every texel is the same, so each sample gives kTexel whatever the filtering or coordinates,
    // and the result depends only on the stage operation.
    IDirect3DTexture9* texture = MakeTexture(2, 2, D3DFMT_A8R8G8B8, {kTexel, kTexel, kTexel, kTexel});
    device_->SetTexture(0, texture);
    Stage(0, c.color_op, c.color1, c.color2, c.alpha_op, c.alpha1, c.alpha2);
    if (show_alpha) {
      // ALPHAREPLICATE copies stage 0's alpha into all three colour channels, so an alpha of 0x80
      // reads back as 0x808080.
      Stage(1, D3DTOP_SELECTARG1, D3DTA_CURRENT | D3DTA_ALPHAREPLICATE, D3DTA_CURRENT, D3DTOP_SELECTARG1,
            D3DTA_CURRENT, D3DTA_CURRENT);
    } else {
      // Disabling stage 1 ends the cascade after stage 0, so the target holds stage 0's colour
      // unchanged.
      Stage(1, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT);
    }
    TexturedQuad(0, 0, 8, 8, kDiffuse);
    device_->SetTexture(0, nullptr);
    texture->Release();
    // Pixel (3, 3) lies well inside the 8x8 quad, away from its edges.
    return ReadTarget()[3 * kWidth + 3];
  }
};

TEST_F(DeviceStageTest, EachOperationOnKnownColours) {
  // Worked values: modulate multiplies per channel and divides by 255, 160*200/255 = 125 (0x7D),
  // 80*100/255 = 31 (0x1F), 40*50/255 = 7.8 rounding to 8, alpha 128*64/255 = 32 (0x20); add
  // clamps, 160+200 gives 0xFF, 80+100 = 180 (0xB4), 40+50 = 90 (0x5A), alpha 128+64 = 192 (0xC0);
  // subtract with texture first goes negative and clamps to 0.
  const StageCase cases[] = {
      {"select texture", D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE,
       D3DTA_DIFFUSE, 0xA05028, 0x80},
      {"select diffuse", D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG2, D3DTA_TEXTURE,
       D3DTA_DIFFUSE, 0xC86432, 0x40},
      {"modulate", D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE,
       0x7D1F08, 0x20},
      {"modulate 2x", D3DTOP_MODULATE2X, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE2X, D3DTA_TEXTURE,
       D3DTA_DIFFUSE, 0xFB3F10, 0x40},
      {"modulate 4x", D3DTOP_MODULATE4X, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE4X, D3DTA_TEXTURE,
       D3DTA_DIFFUSE, 0xFF7D1F, 0x80},
      {"add", D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0xFFB45A, 0xC0},
      {"subtract", D3DTOP_SUBTRACT, D3DTA_DIFFUSE, D3DTA_TEXTURE, D3DTOP_SUBTRACT, D3DTA_TEXTURE, D3DTA_DIFFUSE,
       0x28140A, 0x40},
      {"subtract clamps", D3DTOP_SUBTRACT, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SUBTRACT, D3DTA_DIFFUSE,
       D3DTA_TEXTURE, 0x000000, 0x00},
      {"blend diffuse alpha", D3DTOP_BLENDDIFFUSEALPHA, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1,
       D3DTA_TEXTURE, D3DTA_DIFFUSE, 0xBE5F2F, 0x80},
      {"blend texture alpha", D3DTOP_BLENDTEXTUREALPHA, D3DTA_DIFFUSE, D3DTA_TFACTOR, D3DTOP_SELECTARG2,
       D3DTA_TEXTURE, D3DTA_TFACTOR, 0x6E4637, 0xFF},
      {"blend current alpha", D3DTOP_BLENDCURRENTALPHA, D3DTA_TEXTURE, D3DTA_TFACTOR, D3DTOP_SELECTARG2,
       D3DTA_TEXTURE, D3DTA_DIFFUSE, 0x373237, 0x40},
      {"complement", D3DTOP_SELECTARG1, D3DTA_TEXTURE | D3DTA_COMPLEMENT, D3DTA_DIFFUSE, D3DTOP_SELECTARG1,
       D3DTA_DIFFUSE | D3DTA_COMPLEMENT, D3DTA_TEXTURE, 0x5FAFD7, 0xBF},
      {"factor", D3DTOP_SELECTARG1, D3DTA_TFACTOR, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TFACTOR, D3DTA_DIFFUSE,
       0x14283C, 0xFF},
      {"add signed", D3DTOP_ADDSIGNED, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE,
       0xE83500, 0x80},
  };
  // Each case is drawn twice, once reading the colour and once reading the alpha as grey, each
  // allowed a difference of one.
  for (const StageCase& c : cases) {
    EXPECT_TRUE(NearColor(RunStage(c, false), c.rgb, 1)) << c.name << " colour";
    EXPECT_TRUE(NearColor(RunStage(c, true), c.alpha * 0x010101u, 1)) << c.name << " alpha";
  }
}

TEST_F(DeviceStageTest, ResultsGoToTempAndBackThroughLaterStages) {
  ClearTo(0);
  device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  device_->SetRenderState(D3DRS_TEXTUREFACTOR, kFactor);
  IDirect3DTexture9* texture = MakeTexture(2, 2, D3DFMT_A8R8G8B8, {kTexel, kTexel, kTexel, kTexel});
  device_->SetTexture(1, texture);
  // Stage 0 keeps the factor in TEMP, stage 1 modulates texture and diffuse, stage 2 adds TEMP back.
  Stage(0, D3DTOP_SELECTARG1, D3DTA_TFACTOR, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_TFACTOR, D3DTA_CURRENT);
  // Sending stage 0's output to TEMP leaves CURRENT untouched, so stage 1's CURRENT is still the
  // diffuse colour.
  device_->SetTextureStageState(0, D3DTSS_RESULTARG, D3DTA_TEMP);
  Stage(1, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT);
  // The texture is on stage 1, which otherwise would read coordinate set 1; pointing it at set 0
  // gives it the quad's coordinates.
  device_->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
  // Alpha only passes CURRENT through here; just the colour is checked.
  Stage(2, D3DTOP_ADD, D3DTA_CURRENT, D3DTA_TEMP, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT);
  TexturedQuad(0, 0, 8, 8, kDiffuse);
  device_->SetTexture(1, nullptr);
  texture->Release();
  // 160*200/255 + 20, 80*100/255 + 40, 40*50/255 + 60.
  EXPECT_TRUE(NearColor(ReadTarget()[3 * kWidth + 3], 0x914744, 1));
}

// The texel alphas sit at and just above the reference 16 (0x10), so GREATER and GREATEREQUAL
// differ only at 0x10, and GREATER with reference 0 rejects only alpha 0.
TEST_F(DeviceStageTest, AlphaTestComparesEightBitAlphaWithTheReference) {
  struct AlphaCase {
    DWORD func;
    DWORD reference;
    bool passes[4];  // texel alphas 0x00, 0x10, 0x11, 0xFF
  };
  const AlphaCase cases[] = {
      {D3DCMP_GREATER, 16, {false, false, true, true}},
      {D3DCMP_GREATEREQUAL, 16, {false, true, true, true}},
      {D3DCMP_GREATER, 0, {false, true, true, true}},
      {D3DCMP_LESS, 0x11, {true, true, false, false}},
      {D3DCMP_EQUAL, 0xFF, {false, false, false, true}},
      {D3DCMP_ALWAYS, 0, {true, true, true, true}},
  };
  // A 4x1 texture over a 4x1 quad gives pixels 0 to 3 one texel alpha each.
  IDirect3DTexture9* texture =
      MakeTexture(4, 1, D3DFMT_A8R8G8B8, {0x00FFFFFF, 0x10FFFFFF, 0x11FFFFFF, 0xFFFFFFFF});
  for (const AlphaCase& c : cases) {
    ClearTo(0);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device_->SetTexture(0, texture);
    Stage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    device_->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
    device_->SetRenderState(D3DRS_ALPHAFUNC, c.func);
    device_->SetRenderState(D3DRS_ALPHAREF, c.reference);
    TexturedQuad(0, 0, 4, 1, 0xFFFFFFFF);
    std::vector<uint32_t> pixels = ReadTarget();
    for (int x = 0; x < 4; ++x) {
      // A passing pixel shows the texel's white RGB; a rejected one keeps the black clear.
      EXPECT_EQ(pixels[x], c.passes[x] ? 0xFFFFFFu : 0u) << "func " << c.func << " ref " << c.reference << " x " << x;
    }
  }
  device_->SetTexture(0, nullptr);
  texture->Release();
}

// One blend setting: source and destination factors, the blend operation, the quad's colour and
// the pixel expected afterwards.
struct BlendCase {
  const char* name;
  DWORD source, dest, op;
  uint32_t source_color;  // ARGB of the drawn quad over a (100, 100, 100) target
  uint32_t expected;
};

TEST_F(DeviceStageTest, BlendOperationsOverAKnownTarget) {
  // Over a target of 100 (0x64) per channel: add gives 30+100 = 130 (0x82), 60+100 = 160 (0xA0)
  // and 200+100 clamped to 255; alpha with source alpha 128 gives 30*128/255 + 100*127/255 = 65
  // (0x41); invert gives (255-100)*255/255 = 155 (0x9B).
  const BlendCase cases[] = {
      {"add", D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_ADD, 0xFF1E3CC8, 0x82A0FF},
      {"reverse subtract", D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_REVSUBTRACT, 0xFF1E3CC8, 0x462800},
      {"subtract", D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_SUBTRACT, 0xFF1E3CC8, 0x000064},
      {"alpha", D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD, 0x801E3CC8, 0x415096},
      {"subtract by source alpha", D3DBLEND_SRCALPHA, D3DBLEND_ONE, D3DBLENDOP_REVSUBTRACT, 0x80283C50, 0x50463C},
      {"multiply", D3DBLEND_ZERO, D3DBLEND_SRCCOLOR, D3DBLENDOP_ADD, 0xFF8040FF, 0x321964},
      {"invert", D3DBLEND_INVDESTCOLOR, D3DBLEND_ZERO, D3DBLENDOP_ADD, 0xFFFFFFFF, 0x9B9B9B},
      {"minimum", D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_MIN, 0xFF1E3CC8, 0x1E3C64},
      {"maximum", D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_MAX, 0xFF1E3CC8, 0x6464C8},
  };
  for (const BlendCase& c : cases) {
    // Every case starts from the same 100-per-channel destination.
    ClearTo(0x646464);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device_->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    device_->SetRenderState(D3DRS_SRCBLEND, c.source);
    device_->SetRenderState(D3DRS_DESTBLEND, c.dest);
    device_->SetRenderState(D3DRS_BLENDOP, c.op);
    // SELECTARG2 passes the quad's diffuse colour and alpha through untouched, so the blend source
    // is exactly source_color.
    Stage(0, D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    Quad(0, 0, 4, 4, c.source_color);
    // Pixel (1, 1) lies inside the 4x4 quad.
    EXPECT_TRUE(NearColor(ReadTarget()[kWidth + 1], c.expected, 1)) << c.name;
  }
}

// With the blend-op capability switched off the device ignores D3DRS_BLENDOP, so a reverse
// subtract gives the add result 0x82A0FF.
TEST_F(DeviceStageTest, WithoutTheBlendOpCapabilityTheDeviceAdds) {
  D3D9TestSwitches switches;
  switches.no_blend_op = true;
  SetD3D9TestSwitches(switches);
  ClearTo(0x646464);
  device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  device_->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
  device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
  device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
  device_->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_REVSUBTRACT);
  Stage(0, D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE);
  Quad(0, 0, 4, 4, 0xFF1E3CC8);
  EXPECT_TRUE(NearColor(ReadTarget()[kWidth + 1], 0x82A0FF, 1));
}

// Two draws with the same state share one program; flat shading changes the key and builds a
// second; back on Gouraud the first is reused, and a new texture factor alone builds nothing.
TEST_F(DeviceStageTest, ProgramsAreBuiltOncePerStateKey) {
  ClearTo(0);
  device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  Quad(0, 0, 4, 4, 0xFFFFFFFF);
  Quad(4, 0, 8, 4, 0xFF00FF00);
  EXPECT_EQ(GetD3D9CallCounts().programs_built, 1);
  device_->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
  Quad(0, 0, 4, 4, 0xFFFFFFFF);
  EXPECT_EQ(GetD3D9CallCounts().programs_built, 2);
  device_->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
  device_->SetRenderState(D3DRS_TEXTUREFACTOR, 0x12345678);  // a uniform, not part of the key
  Quad(0, 0, 4, 4, 0xFFFFFFFF);
  EXPECT_EQ(GetD3D9CallCounts().programs_built, 2);
  // Four Quad calls make four draws, whether or not a program was built for them.
  EXPECT_EQ(GetD3D9CallCounts().draw_primitive, 4);
}

}  // namespace
}  // namespace tervalo::platform
