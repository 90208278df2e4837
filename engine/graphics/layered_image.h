// layered_image.h -- the screen image handed to a layered window, with pixels of the transparent colour as holes.
#pragma once

#include <cstdint>

#include "engine/image/color_layout.h"
#include "platform/gdi/layered_window.h"

namespace tervalo {

struct GraphImage;

// Kept between presents: the 32-bit section and the image size it was made for.
struct LayeredWindowState {
  platform::HBITMAP dib;
  uint32_t* dib_pixels;
  int dib_width, dib_height;
  ColorLayout argb_layout;
};

extern LayeredWindowState g_LayeredWindowState;

void UpdateLayeredWindowImage(const GraphImage* image);
// The window's end deletes the section.
void DeleteLayeredWindowImage();

}  // namespace tervalo
