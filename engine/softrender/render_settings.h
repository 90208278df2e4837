// render_settings.h -- the settings every software draw follows: owned by the renderer, filled by graphics.
#pragma once

#include <cstdint>

#include "engine/core/rect.h"

namespace tervalo {

// How source pixels combine with the target. The software renderer draws 0-4, 10 and 11 only.
enum BlendMode : int {
  BLEND_MODE_NONE = 0,
  BLEND_MODE_ALPHA = 1,
  BLEND_MODE_ADD = 2,
  BLEND_MODE_SUBTRACT = 3,
  BLEND_MODE_MULTIPLY = 4,
  BLEND_MODE_ADD_ALT = 5,
  BLEND_MODE_KEEP_DEST = 8,
  BLEND_MODE_INVERT_DEST = 9,
  BLEND_MODE_INVERT_SOURCE = 10,
  BLEND_MODE_MULTIPLY_ALPHA = 11,
  BLEND_MODE_DEVICE_SUBTRACT = 12,
};

// The draw tint that means "no tint".
constexpr uint32_t DRAW_TINT_WHITE = 0x00FFFFFF;

struct SoftRenderSettings {
  int blend_mode;      // BlendMode
  int blend_param;     // 0..255
  uint32_t draw_tint;  // 0x00RRGGBB
  RECT draw_area;      // right and bottom exclusive, inside the target
};

// The settings the next draws follow; graphics hands its draw settings down here before each draw.
extern SoftRenderSettings g_SoftRenderSettings;

}  // namespace tervalo
