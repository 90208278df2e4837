// graphics_state.h -- the graphics layer's global record: screen mode, mode flags, software screen, pacing.
#pragma once

#include <cstdint>

#include "engine/core/rect.h"
#include "engine/graphics/graphics.h"

namespace tervalo {

struct GraphicsBackend;
struct MEMIMG;

// -2 to -5 all draw to the back screen (-3 and -5 are accepted as the back screen too).
inline bool IsScreenDrawTarget(int target) { return target >= -5 && target <= DRAW_TARGET_BACK; }

struct GraphicsState {
  // Screen mode; 0 until set (read as 640 x 480 x 16 where a default is needed).
  int screen_width;
  int screen_height;
  int screen_color_bits;
  int refresh_rate;

  const GraphicsBackend* backend;  // the path's table (backend.h); set only through UseBackend
  int hardware_mode;           // 1 Direct3D 9 draws, 0 the software renderer draws (the table's own flag)
  int started;                 // between StartGraphicsSystem and EndGraphicsSystem
  int emulate_320x240;         // full-screen 320 x 240 running as 640 x 480
  int emulate_320x240_setting; // a 320 x 240 start fell back to 640 x 480 (kept across resets)
  int display_changed;         // ChangeDisplayResolution changed the display; the device's release gives it back
  int present_unpaced;         // the vertical-sync setting, stored inverted (0 = paced)
  int software_only;           // 1: do not try Direct3D 9
  int hardware_wanted;         // the renderer choice made before the main window (renderer_choice.cpp)
  int mode_change_in_place;    // no setter in this system
  int single_texture;          // set by the movie path of MakeGraphFromImageFile
  int mip_map_setting;         // no setter in this system
  int texture_size_override;   // no setter in this system

  // Software mode: the screen image, the fonts' two work images, the target drawing writes into and
  // the blend graph handed to the pastes (null when none is attached).
  MEMIMG* software_screen;
  MEMIMG* text_work_image;
  MEMIMG* gray_text_work_image;
  MEMIMG* software_target;
  MEMIMG* software_blend_graph;

  RECT presented_rect;         // the rectangle recorded by the last present
  int scaled_output;           // no setter in this system
  RECT scaled_output_rect;

  // Vertical-blank pacing.
  int vblank_open;             // the vertical-blank source is open
  int64_t refresh_period_us;   // -1 = not measured
  int64_t last_flip_time_us;

  // The draw area exactly as last requested; a window move applies it again.
  RECT requested_draw_area;

  // Draw-target lock.
  int target_locked;

  // Asked for while a start, a recovery or a mode change ran (from inside its pumps): done once it is over.
  int recovery_deferred;
  int screen_mode_deferred;
  int deferred_width, deferred_height, deferred_color_bits, deferred_refresh;
};

// The graphics room's state. This record: the screen, the chosen path and what outlives a restart. Beside
// it, each for a reason: g_DrawState, the draw settings, reset as a whole at every start (ResetDrawState);
// g_GraphTable, one of the engine's handle tables; the hooks of the rooms above, registered before graphics
// starts (graphics_hooks.cpp); the display-mode list and the layered window's section, each private to the
// one file that uses it. The device, software, model and mask rooms keep their own records.
extern GraphicsState g_GraphicsState;

// Full screen with scaled output or 320 x 240 emulation: the display is changed before the device is made, and
// the device runs windowed over it, presenting a rectangle of its back buffer.
bool IsWindowedOverChangedDisplay();

}  // namespace tervalo
