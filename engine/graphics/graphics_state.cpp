// graphics_state.cpp -- the storage of the graphics layer's global record.
#include "engine/graphics/graphics_state.h"

namespace tervalo {

GraphicsState g_GraphicsState = {};

}  // namespace tervalo
