// draw_functions.h -- behind the public drawing: the blend graph's size check, subtraction, the software back ends.
#pragma once

#include <cstdint>

#include "engine/core/rect.h"
#include "engine/graphics/graphics.h"

namespace tervalo {

struct GraphRecord;

int CheckBlendGraphSize(const GraphRecord* record);
void BeginSubtractEmulation(const RECT& rect);
void EndSubtractEmulation(const RECT& rect);

// Software-mode back ends: each hands its arguments to one software-renderer primitive.
// The renderer keeps its own settings record; this copies the current draw settings into it before a draw.
void HandDrawSettingsToRenderer();
int SoftBlitGraph(int x, int y, const GraphRecord* record, int transparent);
int SoftBlitGraphStretched(int x1, int y1, int x2, int y2, const GraphRecord* record, int transparent);
int SoftBlitGraphQuad(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                      const GraphRecord* record, int transparent);
int SoftBlitGraphQuadInt(const GraphRecord* record, int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4,
                         int transparent);
int SoftFillRect(int x1, int y1, int x2, int y2, uint32_t color);
int SoftDrawOutlineRect(int x1, int y1, int x2, int y2, uint32_t color);

}  // namespace tervalo
