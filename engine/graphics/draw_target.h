// draw_target.h -- the draw target's pixels: locking them, and packing colours for the screen.
#pragma once

#include <cstdint>

#include "engine/core/rect.h"
#include "engine/graphics/graphics.h"

namespace tervalo {

struct GraphImage;

int LockDrawTarget(const RECT* rect, GraphImage* image);
int UnlockDrawTarget();
uint32_t PackScreenColor(int red, int green, int blue);
int UnpackScreenColor(uint32_t color, int* red, int* green, int* blue);

}  // namespace tervalo
