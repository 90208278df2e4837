// neighbours.h -- what graphics uses of the core, the frame, files, images and the software renderer.
#pragma once

#include "engine/core/frame_events.h"
#include "engine/core/log.h"
#include "engine/core/rect.h"
#include "engine/core/startup.h"
#include "engine/core/system_state.h"
#include "engine/core/text.h"
#include "engine/core/tracked_memory.h"
#include "engine/core/window_mode.h"
#include "engine/file/file_table.h"
#include "engine/file/full_path.h"
#include "engine/graphics/draw_state.h"
#include "engine/image/color_layout.h"
#include "engine/image/graph_image.h"
#include "engine/image/image_loader.h"
#include "engine/image/memimg.h"
#include "engine/image/memimg_transfer.h"
#include "engine/image/render_tables.h"
#include "engine/softrender/softrender.h"
#include "platform/window/window.h"

namespace tervalo {

// Reads of the frame's system state that graphics makes.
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
