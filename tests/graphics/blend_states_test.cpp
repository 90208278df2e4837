// blend_states_test.cpp -- the stage sets and blend states each blend mode and draw turns into.
#include <gtest/gtest.h>

#include "engine/graphics/device/blend_states.h"

namespace tervalo {
namespace {

using namespace platform;

// Base inputs for every case: draw texture 0x100, cached alpha ref 33, cached alpha func 8 and
// cached factor 0x12345678. The cached values are distinct so a test can see whether the
// computation keeps or replaces them; for example, alpha_ref stays 33 in the untextured cases.
BlendInputs Inputs(int mode) {
  BlendInputs in = {};
  in.blend_mode = mode;
  in.draw_texture = 0x100;
  in.cached_alpha_ref = 33;
  in.cached_alpha_func = 8;
  in.cached_texture_factor = 0x12345678;
  return in;
}

// Mode 0 without texture alpha: stage set 0, blending off, and -1 in both blend factors so the
// device's factors are left as they are. One stage runs, and stage 1 is disabled to end the chain.
TEST(BlendStates, OpaqueTextureUnderNoBlendLeavesTheBlendFactors) {
  BlendComputation out;
  ComputeBlendStates(Inputs(0), &out);
  EXPECT_EQ(out.set_index, 0);
  EXPECT_EQ(out.info.alpha_blend_enable, 0);
  EXPECT_EQ(out.info.source_blend, -1);
  EXPECT_EQ(out.info.destination_blend, -1);
  EXPECT_EQ(out.info.stage_count, 1);
  EXPECT_EQ(out.info.stages[0].color_op, D3DTOP_SELECTARG1);
  EXPECT_EQ(out.info.stages[0].alpha_op, D3DTOP_SELECTARG2);
  EXPECT_EQ(out.info.stages[0].texture, 0x100);
  EXPECT_EQ(out.info.stages[1].color_op, D3DTOP_DISABLE);
  EXPECT_EQ(out.vertex_format, VERTEX_FORMAT_TEXTURED);
}

// Mode 1 with texture, vertex alpha and vertex colour chooses set 10, the usual source-alpha over
// inverse-source-alpha blend, and modulates both colour and alpha on stage 0.
TEST(BlendStates, AlphaTextureUnderAlphaBlendWithTint) {
  BlendInputs in = Inputs(1);
  in.texture_alpha = 1;
  in.vertex_alpha = 1;
  in.vertex_color = 1;
  BlendComputation out;
  ComputeBlendStates(in, &out);
  EXPECT_EQ(out.set_index, 10);
  EXPECT_EQ(out.info.source_blend, D3DBLEND_SRCALPHA);
  EXPECT_EQ(out.info.destination_blend, D3DBLEND_INVSRCALPHA);
  EXPECT_EQ(out.info.alpha_blend_enable, 1);
  EXPECT_EQ(out.info.stages[0].color_op, D3DTOP_MODULATE);
  EXPECT_EQ(out.info.stages[0].alpha_op, D3DTOP_MODULATE);
}

// Mode 3 with no texture and no blend-op support is built from inverse-destination-colour times
// zero. The second call reuses `out` with blend-op support and must switch to reverse subtract
// with source alpha and one. With no texture the vertex format is plain.
TEST(BlendStates, SubtractWithoutBlendOpAndWithoutTexture) {
  BlendInputs in = Inputs(3);
  in.draw_texture = 0;
  BlendComputation out;
  ComputeBlendStates(in, &out);
  EXPECT_EQ(out.info.source_blend, D3DBLEND_INVDESTCOLOR);
  EXPECT_EQ(out.info.destination_blend, D3DBLEND_ZERO);
  EXPECT_EQ(out.info.stages[0].color_op, D3DTOP_SELECTARG1);
  EXPECT_EQ(out.info.stages[0].color_arg1, D3DTA_DIFFUSE);
  EXPECT_EQ(out.info.stages[0].alpha_op, D3DTOP_SELECTARG2);
  EXPECT_EQ(out.info.stages[1].color_op, D3DTOP_DISABLE);
  EXPECT_EQ(out.vertex_format, VERTEX_FORMAT_PLAIN);
  in.blend_op_supported = 1;
  ComputeBlendStates(in, &out);
  EXPECT_EQ(out.info.source_blend, D3DBLEND_SRCALPHA);
  EXPECT_EQ(out.info.destination_blend, D3DBLEND_ONE);
  EXPECT_EQ(out.info.blend_op, D3DBLENDOP_REVSUBTRACT);
}

// Without a texture, stage 0 takes its colour from the kind listed for each mode. Mode 11 replaces
// the cached factor with 0xFFFFFFFF, modes 1 and 10 keep 0x12345678, and none of them turns on the
// alpha test or changes the ref of 33.
TEST(BlendStates, UntexturedStageKinds) {
  struct Case {
    int mode, color_op, color_arg1;
    uint32_t factor;
  };
  const Case cases[] = {
      {1, D3DTOP_SELECTARG2, D3DTA_TEXTURE, 0x12345678},
      {11, D3DTOP_BLENDDIFFUSEALPHA, D3DTA_DIFFUSE, 0xFFFFFFFF},
      {10, D3DTOP_SELECTARG1, D3DTA_DIFFUSE | D3DTA_COMPLEMENT, 0x12345678},
  };
  for (const Case& c : cases) {
    BlendInputs in = Inputs(c.mode);
    in.draw_texture = 0;
    BlendComputation out;
    ComputeBlendStates(in, &out);
    EXPECT_EQ(out.info.stages[0].color_op, c.color_op) << c.mode;
    EXPECT_EQ(out.info.stages[0].color_arg1, c.color_arg1) << c.mode;
    EXPECT_EQ(out.info.texture_factor, c.factor) << c.mode;
    EXPECT_EQ(out.info.alpha_test_enable, 0);
    EXPECT_EQ(out.info.alpha_ref, 33);
  }
}

// A blend graph with range 0 cuts sharply: the alpha test passes texels at or above the param
// (128), no blending is used and the factor's alpha is 0. The blend texture goes on stage 0 and
// the drawn texture on stage 1.
TEST(BlendStates, BlendGraphWithNarrowRangeUsesTheAlphaTest) {
  BlendInputs in = Inputs(0);
  in.blend_texture = 0x200;
  in.transition_param = 128;
  in.transition_range = 0;
  BlendComputation out;
  ComputeBlendStates(in, &out);
  EXPECT_EQ(out.info.alpha_test_enable, 1);
  EXPECT_EQ(out.info.alpha_ref, 128);
  EXPECT_EQ(out.info.alpha_func, D3DCMP_GREATEREQUAL);
  EXPECT_EQ(out.info.alpha_blend_enable, 0);
  EXPECT_EQ(out.info.texture_factor, 0x00FFFFFFu);
  EXPECT_EQ(out.info.stages[0].texture, 0x200);
  EXPECT_EQ(out.info.stages[1].texture, 0x100);
  EXPECT_EQ(out.vertex_format, VERTEX_FORMAT_BLEND);
  EXPECT_EQ(out.blend_graph_opaque, 0);
}

// The range picks stage 1's scale: 64 gives 4x, 100 gives 2x and 200 gives plain modulate. The
// factor alpha traces as 255 - 383*255/512 = 255 - 190 = 65 for range 100, and 236*255/256 = 235
// for range 200. The graph counts as opaque only at param 255.
TEST(BlendStates, BlendGraphTransitionsByRange) {
  struct Case {
    int range, param, stage1_op, stage0_op;
    uint32_t factor_alpha;
  };
  const Case cases[] = {
      {64, 0, D3DTOP_MODULATE4X, D3DTOP_ADD, 64},        // K 0, V 1280
      {64, 255, D3DTOP_MODULATE4X, D3DTOP_SUBTRACT, 255},  // V 0: 255 - 0
      {100, 128, D3DTOP_MODULATE2X, D3DTOP_SUBTRACT, 255 - 383 * 255 / 512},
      {200, 10, D3DTOP_MODULATE, D3DTOP_ADD, (492 - 256) * 255 / 256},
  };
  for (const Case& c : cases) {
    BlendInputs in = Inputs(1);
    in.blend_texture = 0x200;
    in.texture_alpha = 1;
    in.transition_param = c.param;
    in.transition_range = c.range;
    BlendComputation out;
    ComputeBlendStates(in, &out);
    EXPECT_EQ(out.info.stages[1].alpha_op, c.stage1_op) << c.range;
    EXPECT_EQ(out.info.stages[0].alpha_op, c.stage0_op) << c.range;
    EXPECT_EQ(out.info.texture_factor, (c.factor_alpha << 24) | 0xFFFFFFu) << c.range;
    EXPECT_EQ(out.info.alpha_blend_enable, 1);
    // Texture alpha puts the drawn texture on stage 2.
    EXPECT_EQ(out.info.stages[2].texture, 0x100);
    EXPECT_EQ(out.info.stages[1].texture, 0);
    EXPECT_EQ(out.blend_graph_opaque, c.param == 255 ? 1 : 0);
  }
}

// Each index maps to a stage count. The stage just past the last used one must be disabled, which
// is checked only while that slot exists (count below 8).
TEST(BlendStates, StageSetCounts) {
  struct Case {
    int index, count;
  };
  // Group 0 one stage, group 1 by E and N, group 2 two, group 3 empty, group 4 one.
  const Case cases[] = {{0, 1}, {12, 2}, {13, 3}, {16, 4}, {14, 2}, {17, 3}, {24, 2}, {36, 0}, {48, 1}, {59, 1}};
  for (const Case& c : cases) {
    BlendInfoRecord info;
    BuildStageSet(c.index, &info);
    EXPECT_EQ(info.stage_count, c.count) << c.index;
    if (c.count < 8) {
      EXPECT_EQ(info.stages[c.count].color_op, D3DTOP_DISABLE) << c.index;
    }
  }
  BlendInfoRecord info;
  BuildStageSet(48, &info);
  EXPECT_EQ(info.stages[0].color_arg1, D3DTA_TEXTURE | D3DTA_COMPLEMENT);
}

// The alpha-test input under mode 0 chooses set 2 and replaces the cached ref 33 and func 8 with a
// strict greater-than-16 test, with blending off.
TEST(BlendStates, AlphaTestGraphicsCutAtSixteen) {
  BlendInputs in = Inputs(0);
  in.alpha_test = 1;
  BlendComputation out;
  ComputeBlendStates(in, &out);
  EXPECT_EQ(out.set_index, 2);
  EXPECT_EQ(out.info.alpha_test_enable, 1);
  EXPECT_EQ(out.info.alpha_ref, 16);
  EXPECT_EQ(out.info.alpha_func, D3DCMP_GREATER);
  EXPECT_EQ(out.info.alpha_blend_enable, 0);
}

}  // namespace
}  // namespace tervalo
