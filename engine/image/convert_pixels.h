// convert_pixels.h -- the one routine through which every pixel-format conversion runs.
#pragma once

#include <cstdint>

#include "engine/core/rect.h"
#include "engine/image/color_layout.h"

namespace tervalo {

// Copies source_rect (right and bottom exclusive) to (destination_x, destination_y), converting formats.
// No clipping. Result: -1 for an empty rectangle, the highest index for a palette index copy, else 0.
int ConvertPixelRect(uint8_t* destination, int destination_pitch, const ColorLayout* destination_layout,
                     const uint8_t* source, int source_pitch, const ColorLayout* source_layout,
                     const uint8_t* alpha_pixels, int alpha_pitch, const ColorLayout* alpha_layout,
                     int destination_x, int destination_y, const RECT* source_rect, int mirror_flag,
                     int transparent_to_alpha_flag, uint32_t key_color, int dither_mode, int clear_color_flag,
                     int alpha_from_red_flag, int skip_flag, int palette_remap_flag);

}  // namespace tervalo
