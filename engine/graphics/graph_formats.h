// graph_formats.h -- pixel layouts of the store formats and device formats, and the texture tiling plan.
#pragma once

#include "engine/graphics/graph_record.h"
#include "engine/image/color_layout.h"

namespace tervalo {

// A store holds at most this many textures; tiling plans beyond it are refused.
inline constexpr int GRAPH_TILE_MAX = 256;

const ColorLayout* GetGraphFormatDescriptor(int index);
const ColorLayout* GetFormatDescriptorByD3DFormat(int d3d_format);
int MapGraphFormatRequestToIndex(const GraphFormatRequest* request);
const ColorLayout* MapGraphFormatRequest(const GraphFormatRequest* request);
const ColorLayout* PickGraphFormat(int alpha, int alpha_test, int is_32bit, int drawable);

// Cuts one dimension of `size` pixels into power-of-two pieces; the count, or -1 when more than
// GRAPH_TILE_MAX pieces would be needed. `max_texture` is the device's limit (0 taken as 256).
int PlanTextureTilingWithLimit(int size, int* pieces, int single_texture, int max_texture, int screen_width);
int PlanTextureTiling(int size, int* pieces, int single_texture);

}  // namespace tervalo
