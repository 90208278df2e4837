// graphics_link.h -- the answers the frame needs from graphics that graphics does not give yet, each in one
// place: until it is connected, each answers what graphics answers once start-up has passed its steps.
#pragma once

#include "engine/graphics/graphics_device.h"

namespace tervalo {

// graphics: HasGraphReloadCallback() is connected here (start-up installs the built-in reload).
inline int LinkHasGraphReloadCallback() { return 1; }

inline int LinkHasDisplayObject() { return GetDirectDrawObject() != nullptr ? 1 : 0; }

}  // namespace tervalo
