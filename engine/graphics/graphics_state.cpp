// graphics_state.cpp -- the storage of the graphics layer's global record.
#include "engine/graphics/graphics_state.h"

#include "engine/core/system_state.h"

namespace tervalo {

GraphicsState g_GraphicsState = {};

bool IsWindowedOverChangedDisplay() {
  const GraphicsState& s = g_GraphicsState;
  return IsWindowMode() == 0 && (s.scaled_output != 0 || s.emulate_320x240 != 0 || s.emulate_320x240_setting != 0);
}

}  // namespace tervalo
