// blend_state_sets.cpp -- the blend-mode table, the built-in stage sets, and the choice among them.
#include "engine/graphics/device/blend_states.h"

namespace tervalo {

using namespace platform;

namespace {

// Indexed by blend mode 0 to 12 through GetBlendModeRow. The columns are destination blend, source
// blend, stage kind and blend op, and -1 leaves the device's factor as it is. The stage kind
// chooses the built-in group (kind 0 gives group 0, kind 1 gives group 2, kind 2 gives group 4, by
// adding 24 per kind to the set index) and the untextured colour path.
constexpr BlendModeRow kBlendModes[13] = {
    {-1, -1, 0, D3DBLENDOP_ADD},
    {D3DBLEND_INVSRCALPHA, D3DBLEND_SRCALPHA, 0, D3DBLENDOP_ADD},
    {D3DBLEND_ONE, D3DBLEND_SRCALPHA, 0, D3DBLENDOP_ADD},
    {D3DBLEND_ZERO, D3DBLEND_INVDESTCOLOR, 0, D3DBLENDOP_ADD},
    {D3DBLEND_SRCCOLOR, D3DBLEND_ZERO, 0, D3DBLENDOP_ADD},
    {D3DBLEND_ONE, D3DBLEND_SRCALPHA, 0, D3DBLENDOP_ADD},
    {-1, -1, 0, D3DBLENDOP_ADD},
    {-1, -1, 0, D3DBLENDOP_ADD},
    {D3DBLEND_ONE, D3DBLEND_ZERO, 0, D3DBLENDOP_ADD},
    {D3DBLEND_ZERO, D3DBLEND_INVDESTCOLOR, 0, D3DBLENDOP_ADD},
    {D3DBLEND_INVSRCALPHA, D3DBLEND_SRCALPHA, 2, D3DBLENDOP_ADD},
    {D3DBLEND_SRCCOLOR, D3DBLEND_ZERO, 1, D3DBLENDOP_ADD},
    {D3DBLEND_ONE, D3DBLEND_SRCALPHA, 0, D3DBLENDOP_REVSUBTRACT},
};

// Written just after the last used stage. Both ops are DISABLE, every argument and the texcoord
// index are -1, and the texture is 0, so this stage ends the cascade.
constexpr TextureStageRecord kFinalStage = {0, -1, -1, -1, -1, D3DTOP_DISABLE, -1, -1, D3DTOP_DISABLE};

// Arguments come in colour-then-alpha order, but the record stores alpha first, so they are
// reordered here. The texture is left 0 for the caller to fill, and result_to_temp is 0.
TextureStageRecord Stage(int texcoord, int color_op, int color_arg1, int color_arg2, int alpha_op, int alpha_arg1,
                         int alpha_arg2) {
  return TextureStageRecord{0,
                            texcoord,
                            0,
                            static_cast<int16_t>(alpha_arg1),
                            static_cast<int16_t>(alpha_arg2),
                            static_cast<int16_t>(alpha_op),
                            static_cast<int16_t>(color_arg1),
                            static_cast<int16_t>(color_arg2),
                            static_cast<int16_t>(color_op)};
}

// Colour "per M": the texture alone, or modulated by the vertex colour.
int ColorOpPerM(int m) { return m == 0 ? D3DTOP_SELECTARG1 : D3DTOP_MODULATE; }

// With all 8 stages used there is no slot left, so no terminator is written and stage_count alone
// marks the end.
void Finish(BlendInfoRecord* out, int count) {
  out->stage_count = count;
  if (count < 8) out->stages[count] = kFinalStage;
}

// Serves groups 0, 2 and 4. Group 4 complements the texture colour. Alpha is diffuse only when e
// is 0, texture only when n is 0, and texture times diffuse otherwise. For example, index 7 (e 1,
// n 0, m 1, group 0) gives one stage with colour texture times diffuse and alpha from the texture.
void BuildPlainGroup(int e, int n, int m, int group, BlendInfoRecord* out) {
  int color_arg1 = group == 4 ? (D3DTA_TEXTURE | D3DTA_COMPLEMENT) : D3DTA_TEXTURE;
  int alpha_op = e == 0 ? D3DTOP_SELECTARG2 : (n == 0 ? D3DTOP_SELECTARG1 : D3DTOP_MODULATE);
  out->stages[0] = Stage(0, ColorOpPerM(m), color_arg1, D3DTA_DIFFUSE, alpha_op, D3DTA_TEXTURE, D3DTA_DIFFUSE);
  if (group != 2) {
    Finish(out, 1);
    return;
  }
  // Group 2 only: stage 1 mixes the result with the texture factor, weighted by the current alpha,
  // and keeps the current alpha.
  out->stages[1] =
      Stage(1, D3DTOP_BLENDCURRENTALPHA, D3DTA_CURRENT, D3DTA_TFACTOR, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_TFACTOR);
  Finish(out, 2);
}

// The blend graphic sits on stage 0; its alpha plus the factor's makes the transition.
void BuildBlendGraphGroup(int e, int n, int m, BlendInfoRecord* out) {
  // Stage 0 passes the diffuse colour and adds the factor's alpha to the blend graphic's alpha.
  // The later stages build the drawn texture's colour on top of that transition alpha.
  out->stages[0] = Stage(0, D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_TFACTOR);
  int color = ColorOpPerM(m);
  if (e == 0) {
    // Both orders multiply current by diffuse under MODULATE; n only swaps which slot each sits
    // in.
    int arg1 = n == 0 ? D3DTA_CURRENT : D3DTA_DIFFUSE;
    int arg2 = n == 0 ? D3DTA_DIFFUSE : D3DTA_CURRENT;
    out->stages[1] = Stage(1, color, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE, arg1, arg2);
    Finish(out, 2);
    return;
  }
  if (e == 1) {
    // For e 1 the drawn texture lands on stage 2, which is where ComputeBlendStates places it when
    // texture_alpha is 1. Stage 1 first multiplies the transition alpha by the specular alpha.
    out->stages[1] =
        Stage(1, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_SPECULAR, D3DTA_CURRENT);
    out->stages[2] = Stage(1, color, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT);
    if (n == 0) {
      Finish(out, 3);
      return;
    }
    out->stages[3] =
        Stage(0, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_CURRENT);
    Finish(out, 4);
    return;
  }
  // For e 2 the drawn texture is on stage 1, and vertex alpha adds one more modulating stage.
  out->stages[1] = Stage(1, color, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT);
  if (n == 0) {
    Finish(out, 2);
    return;
  }
  out->stages[2] =
      Stage(1, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_CURRENT);
  Finish(out, 3);
}

// An empty set (group 3, or an index out of range) therefore leaves every stage disabled and a
// count of 0.
void ClearStages(BlendInfoRecord* out) {
  for (TextureStageRecord& s : out->stages) s = kFinalStage;
  out->stage_count = 0;
}

// s is the span the parameter F is scaled over, t is the point where stage 0 switches from
// SUBTRACT to ADD, and stage1_op is stage 1's alpha op (4x, 2x or 1x).
struct Transition {
  int s, t, stage1_op;
};

Transition TransitionFor(int range) {
  if (range <= 64) return {1280, 1024, D3DTOP_MODULATE4X};
  if (range <= 128) return {768, 512, D3DTOP_MODULATE2X};
  return {512, 256, D3DTOP_MODULATE};
}

// Used once v has reached t. For example, range 64 with F 0 gives v 1280, so (1280 - 1024) * 64 /
// 256 = 64. At v = t the result is 0.
int FactorAlphaAbove(int range, int v) {
  if (range <= 64) return (v - 1024) * 64 / 256;
  if (range <= 128) return (v - 512) * 128 / 256;
  return (v - 256) * 255 / 256;
}

// Without a draw texture, stage 0 takes its colour from the diffuse. Stage kind 1 blends diffuse
// with the texture factor by diffuse alpha, with the factor forced to white. Kind 2 uses the
// complemented diffuse. Mode 3 selects the diffuse for both colour and alpha.
void ComputeUntextured(const BlendInputs& in, int stage_kind, BlendComputation* out) {
  BlendInfoRecord& info = out->info;
  out->blend_graph_opaque = 0;
  out->set_index = -1;
  if (in.blend_mode == 3) {
    info.stages[0] = Stage(0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_TEXTURE, D3DTOP_SELECTARG2, D3DTA_TEXTURE,
                           D3DTA_DIFFUSE);
  } else {
    int color_op = D3DTOP_SELECTARG2;
    int arg1 = D3DTA_TEXTURE;
    int arg2 = D3DTA_DIFFUSE;
    if (stage_kind == 1) {
      color_op = D3DTOP_BLENDDIFFUSEALPHA;
      arg1 = D3DTA_DIFFUSE;
      arg2 = D3DTA_TFACTOR;
    } else if (stage_kind == 2) {
      color_op = D3DTOP_SELECTARG1;
      arg1 = D3DTA_DIFFUSE | D3DTA_COMPLEMENT;
    }
    info.stages[0] = Stage(0, color_op, arg1, arg2, D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE);
  }
  Finish(&info, 1);
  // The terminator's texcoord index is -1; here stage 1 gets 0.
  info.stages[1].texcoord_index = 0;
  info.alpha_test_enable = 0;
  // With alpha testing off, the cached device values are handed back so the test state does not
  // change.
  info.alpha_ref = in.cached_alpha_ref;
  info.alpha_func = in.cached_alpha_func;
  info.texture_factor = stage_kind == 1 ? 0xFFFFFFFFu : in.cached_texture_factor;
  out->vertex_format = VERTEX_FORMAT_PLAIN;
}

}  // namespace

const BlendModeRow& GetBlendModeRow(int mode) {
  // Any mode outside 0 to 12 falls back to row 0.
  if (mode < 0 || mode > 12) mode = 0;
  return kBlendModes[mode];
}

// The index decodes as e + 3n + 6m + 12*group, with e 0 to 2, n and m 0 to 1 and group 0 to 4. For
// example, 29 gives e 2, n 1, m 0, group 2.
void BuildStageSet(int index, BlendInfoRecord* out) {
  ClearStages(out);
  if (index < 0 || index >= 60) return;
  int e = index % 3;
  int n = index / 3 % 2;
  int m = index / 6 % 2;
  int group = index / 12;
  if (group == 3) return;
  if (group == 1) {
    BuildBlendGraphGroup(e, n, m, out);
  } else {
    BuildPlainGroup(e, n, m, group, out);
  }
}

void ComputeBlendStates(const BlendInputs& in, BlendComputation* out) {
  BlendInfoRecord& info = out->info;
  info = BlendInfoRecord{};
  ClearStages(&info);
  const BlendModeRow& row = GetBlendModeRow(in.blend_mode);
  info.destination_blend = row.destination;
  info.source_blend = row.source;
  info.blend_op = row.op;
  info.texture_factor = 0xFFFFFFFFu;
  // Modes 0 and 6 draw without alpha blending; every other mode blends.
  info.alpha_blend_enable = (in.blend_mode != 0 && in.blend_mode != 6) ? 1 : 0;
  // Mode 3 switches to reverse-subtract, the same factors as row 12, only where the device reports
  // blend op support.
  if (in.blend_mode == 3 && in.blend_op_supported != 0) {
    info.destination_blend = D3DBLEND_ONE;
    info.source_blend = D3DBLEND_SRCALPHA;
    info.blend_op = D3DBLENDOP_REVSUBTRACT;
  }

  if (in.draw_texture == 0) {
    ComputeUntextured(in, row.stage_kind, out);
    return;
  }
  int n = in.vertex_alpha != 0 ? 1 : 0;
  int m = in.vertex_color != 0 ? 1 : 0;
  bool blend_graph = in.blend_texture != 0;
  int e = 0;
  // e is 1 for texture alpha and 2 for alpha test or depth. Depth counts only outside the
  // blend-graph path.
  if (in.texture_alpha != 0 || in.alpha_test != 0 || (in.z_enable != 0 && !blend_graph)) {
    e = in.texture_alpha != 0 ? 1 : 2;
  }

  if (blend_graph) {
    // The blend graph always uses group 1 (sets 12 to 23), whatever the row's stage kind.
    out->set_index = e + 3 * n + 6 * m + 12;
    BuildStageSet(out->set_index, &info);
    info.stages[0].texture = in.blend_texture;
    info.stages[in.texture_alpha == 1 ? 2 : 1].texture = in.draw_texture;
    // A mode that does not blend by itself still gets source-alpha factors, because the transition
    // blends later.
    if (info.alpha_blend_enable == 0) {
      info.destination_blend = D3DBLEND_INVSRCALPHA;
      info.source_blend = D3DBLEND_SRCALPHA;
    }
    out->blend_graph_opaque = in.transition_param == 255 ? 1 : 0;
    out->vertex_format = VERTEX_FORMAT_BLEND;
    int f = in.transition_param;
    // A range of 0 or 1 gives a hard cut by alpha test: pixels whose blend-graph alpha is at least
    // F pass. A factor alpha of 0 leaves stage 0's sum equal to the graphic's alpha.
    if (in.transition_range <= 1) {
      info.alpha_test_enable = 1;
      info.alpha_ref = f;
      info.alpha_func = D3DCMP_GREATEREQUAL;
      info.alpha_blend_enable = 0;
      info.texture_factor = 0x00FFFFFF;
      // With F 0, every pixel would pass, including fully transparent texels, so the reference is
      // raised to 1.
      if ((in.texture_alpha != 0 || in.alpha_test != 0) && f == 0) info.alpha_ref = 1;
      return;
    }
    info.alpha_test_enable = 0;
    info.alpha_ref = in.cached_alpha_ref;
    info.alpha_func = in.cached_alpha_func;
    info.alpha_blend_enable = 1;
    Transition tr = TransitionFor(in.transition_range);
    // Example with range 64: F 0 gives v 1280, so ADD with factor alpha 64. F 128 gives k 642 and
    // v 638, so SUBTRACT with 255 - 638*255/1024 = 97. F 255 gives v 0, so SUBTRACT with 255.
    int k = f * tr.s / 255;
    int v = tr.s - k;
    info.stages[1].alpha_op = static_cast<int16_t>(tr.stage1_op);
    int factor_alpha = 0;
    if (v < tr.t) {
      info.stages[0].alpha_op = D3DTOP_SUBTRACT;
      factor_alpha = 255 - v * 255 / tr.t;
    } else {
      info.stages[0].alpha_op = D3DTOP_ADD;
      factor_alpha = FactorAlphaAbove(in.transition_range, v);
    }
    // The factor alpha goes in the top byte; RGB stays white.
    info.texture_factor = (static_cast<uint32_t>(factor_alpha & 0xFF) << 24) | 0xFFFFFFu;
    return;
  }

  out->blend_graph_opaque = 0;
  // For example, mode 10 (kind 2) with e 1, n 0, m 1 gives 1 + 6 + 48 = 55, which is group 4 with
  // the complemented texture.
  out->set_index = e + 3 * n + 6 * m + 24 * row.stage_kind;
  BuildStageSet(out->set_index, &info);
  info.stages[0].texture = in.draw_texture;
  // Alpha test keeps alpha above 16. Depth alone keeps alpha above 0, which drops only fully
  // transparent texels.
  if (in.alpha_test != 0) {
    info.alpha_test_enable = 1;
    info.alpha_ref = 16;
    info.alpha_func = D3DCMP_GREATER;
  } else if (in.z_enable != 0) {
    info.alpha_test_enable = 1;
    info.alpha_ref = 0;
    info.alpha_func = D3DCMP_GREATER;
  } else {
    info.alpha_test_enable = 0;
    info.alpha_ref = in.cached_alpha_ref;
    info.alpha_func = in.cached_alpha_func;
  }
  // As on the blend-graph path, a mode with blending off still gets source-alpha factors when the
  // texture has alpha.
  if (in.alpha_test == 0 && in.texture_alpha == 1 && info.alpha_blend_enable == 0) {
    info.destination_blend = D3DBLEND_INVSRCALPHA;
    info.source_blend = D3DBLEND_SRCALPHA;
  }
  if (in.texture_alpha == 1) info.alpha_blend_enable = 1;
  info.texture_factor = 0xFFFFFFFFu;
  out->vertex_format = VERTEX_FORMAT_TEXTURED;
}

}  // namespace tervalo
