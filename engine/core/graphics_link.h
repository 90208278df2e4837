// graphics_link.h -- the answers the frame needs from graphics that graphics does not give yet, each in one
// place.
#pragma once

#include "engine/graphics/device/device_restore.h"
#include "engine/graphics/soft/soft_screen.h"

namespace tervalo {

inline int LinkHasGraphReloadCallback() { return HasGraphReloadCallback(); }

inline int LinkHasDisplayObject() { return GetDirectDrawObject() != nullptr ? 1 : 0; }

}  // namespace tervalo
