// soft_target.h -- the draw target on the software screen: selection, clear, reading it and copying from it.
#pragma once

#include "engine/core/rect.h"

namespace tervalo {

struct GraphImage;
struct GraphRecord;

void SelectSoftDrawTarget(GraphRecord* record);
int ClearSoftDrawTarget(const RECT* rect);
int LockSoftDrawTarget(const RECT* rect, GraphImage* image);
int CopySoftDrawTargetToGraph(const RECT& rect, GraphRecord* record);

}  // namespace tervalo
