// frame_reads.h -- the reads of the frame's system state that graphics makes, and the background colour.
#pragma once

#include "engine/core/system_state.h"

namespace tervalo {

inline bool IsEngineInitialised() { return g_SystemState.run.initialised != 0; }
inline bool IsEngineStarting() { return g_SystemState.starting != 0; }
inline bool IsWindowPainting() { return g_SystemState.run.painting != 0; }

// The colour that clears the screen and the targets.
inline void GetBackgroundColor(int* red, int* green, int* blue) {
  const SystemSettings& s = g_SystemState.settings;
  *red = s.background_red;
  *green = s.background_green;
  *blue = s.background_blue;
}

}  // namespace tervalo
