// blend_states.h -- how each blend mode becomes device blend and texture-stage states.
#pragma once

#include <cstdint>

#include "platform/d3d9/d3d9_types.h"

namespace tervalo {

enum VertexFormatKind : int {
  VERTEX_FORMAT_PLAIN = 0,
  VERTEX_FORMAT_TEXTURED = 1,
  VERTEX_FORMAT_BLEND = 2,
};

// -1 in any field but the texture leaves the device's value.
struct TextureStageRecord {
  intptr_t texture;  // a device texture, or a graphic handle where the caller says so
  int texcoord_index;
  int result_to_temp;
  int16_t alpha_arg1, alpha_arg2, alpha_op;
  int16_t color_arg1, color_arg2, color_op;
};

struct BlendInfoRecord {
  int alpha_test_enable;
  int alpha_ref;
  int alpha_func;
  int alpha_blend_enable;
  uint32_t texture_factor;  // 0xAARRGGBB
  int source_blend;         // this and the next two: -1 leaves the device's value
  int destination_blend;
  int blend_op;
  int stage_count;          // 0-8; the record holds one more (disabling) stage when below 8
  TextureStageRecord stages[8];
};

// One row of the blend-mode table.
struct BlendModeRow {
  int destination;
  int source;
  int stage_kind;
  int op;
};

const BlendModeRow& GetBlendModeRow(int mode);

// One of the 60 built-in stage sets, E + 3N + 6M + 12G (textures null).
void BuildStageSet(int index, BlendInfoRecord* out);

// What the engine's own computation reads.
struct BlendInputs {
  int blend_mode;
  intptr_t draw_texture;
  intptr_t blend_texture;
  int transition_param;   // F
  int transition_range;   // R
  int texture_alpha;
  int alpha_test;
  int vertex_color;       // M
  int vertex_alpha;       // N
  int z_enable;
  int blend_op_supported;
  int cached_alpha_ref;
  int cached_alpha_func;
  uint32_t cached_texture_factor;
};

struct BlendComputation {
  BlendInfoRecord info;
  int vertex_format;      // VertexFormatKind
  int blend_graph_opaque;
  int set_index;          // the built-in set used, -1 for the untextured ones
};

void ComputeBlendStates(const BlendInputs& in, BlendComputation* out);

// Device side: send the states through the state cache.
int ApplyBlendStates(int handles, const BlendInfoRecord* info, int texture_only);
int SetUserBlendInfo(const BlendInfoRecord* info, int texture_only);
int ApplyBlendInfo(const BlendInfoRecord* info, int texture_only, int handles);

}  // namespace tervalo
