// graph_format.h -- the pixel formats of device textures, and the format a store request maps to.
#pragma once

#include "engine/graphics/graph_record.h"
#include "engine/image/color_layout.h"

namespace tervalo {

// Store format indices of device textures (the software ones are in graph_record.h).
enum GraphHardwareFormatIndex {
  GRAPH_FORMAT_RGB16 = 0,
  GRAPH_FORMAT_RGB32 = 1,
  GRAPH_FORMAT_ALPHA16 = 2,
  GRAPH_FORMAT_ALPHA32 = 3,
  GRAPH_FORMAT_ALPHATEST16 = 4,
  GRAPH_FORMAT_ALPHATEST32 = 5,
  GRAPH_FORMAT_DXT1 = 6,
  GRAPH_FORMAT_DXT5 = 10,
  GRAPH_FORMAT_TARGET16 = 11,
  GRAPH_FORMAT_TARGET32 = 12,
  GRAPH_FORMAT_TARGET_ALPHA32 = 13,
};

// Null above 13.
const ColorLayout* GetGraphFormatDescriptor(int index);
int MapGraphFormatRequestToIndex(const GraphFormatRequest* request);
const ColorLayout* MapGraphFormatRequest(const GraphFormatRequest* request);
// The layout a store with these request bytes gets (colour bits 32 or 16).
const ColorLayout* PickGraphFormat(int alpha, int alpha_test, int bits32, int drawable);

}  // namespace tervalo
