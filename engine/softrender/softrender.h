// softrender.h -- the software renderer's drawing operations into MEMIMG software images.
#pragma once

#include <cstdint>

#include "engine/core/rect.h"
#include "engine/image/memimg.h"

namespace tervalo {

// Whole source with its top-left at (x, y), clipped to the draw area, under the current draw settings.
// transparent_flag skips transparent source pixels; blend_graph (MEMIMG_FORMAT_MONO8, or null) weights each
// source pixel by the factor of the mask byte at the same source coordinates.
void PasteMemImg(MEMIMG* destination, const MEMIMG* source, int x, int y, int transparent_flag,
                 const MEMIMG* blend_graph);

// Whole source scaled into {x1, y1, x2, y2}; x2 < x1 or y2 < y1 mirrors that axis.
void PasteStretchedMemImg(MEMIMG* destination, const MEMIMG* source, const RECT* rect, int transparent_flag,
                          const MEMIMG* blend_graph);

struct SoftTriangleVertex {
  int x, y;  // destination pixel
  int u, v;  // source pixel; unused without a source
};

// A texture-mapped triangle, or with a null source one filled with colour (a pixel value of the destination).
void RasterizeTriangleMemImg(MEMIMG* destination, const MEMIMG* source, const SoftTriangleVertex vertices[3],
                             int transparent_flag, const MEMIMG* blend_graph, int colour);

// Fills rect (null: the whole view) with colour, a pixel value in the destination's format.
void FillRectMemImg(MEMIMG* destination, const RECT* rect, int colour);

struct SoftLineRecord {
  int x1, y1, x2, y2;
  int colour;
  int blend_param;  // filled by callers, not used: lines use the draw settings' parameter
};

// A line of single pixels from (x1, y1) up to, not including, (x2, y2).
void PlotLineMemImg(MEMIMG* destination, int x1, int y1, int x2, int y2, int colour);
void PlotLineListMemImg(MEMIMG* destination, const SoftLineRecord* lines, int count);

}  // namespace tervalo
