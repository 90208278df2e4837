// draw_target.h -- where drawing goes: selecting, sizing, clearing, reading and capturing the draw target.
#pragma once

#include <cstdint>

#include "engine/core/rect.h"

namespace tervalo {

struct GraphImage;

int SelectDrawTarget(int target);
int GetDrawTarget();
int GetGraphOrScreenSize(int graph, int* width, int* height);
int ClearDrawTarget(const RECT* rect);
int LockDrawTarget(const RECT* rect, GraphImage* image);
int UnlockDrawTarget();
int CopyDrawTargetToGraph(int x1, int y1, int x2, int y2, int graph, int ignored);
uint32_t PackScreenColor(int red, int green, int blue);
int UnpackScreenColor(uint32_t color, int* red, int* green, int* blue);

}  // namespace tervalo
