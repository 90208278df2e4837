// rect.h -- the engine's rectangle helpers: clipping one rectangle to another.
#pragma once

#include "platform/types/geometry.h"

namespace tervalo {

using platform::RECT;

int ClampRectToRect(RECT* rect, const RECT* bounds);

}  // namespace tervalo
