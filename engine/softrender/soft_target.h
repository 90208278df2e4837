// soft_target.h -- what every software draw reads of its images and of the draw area.
#pragma once

#include <cstddef>

#include "engine/core/rect.h"
#include "engine/softrender/render_settings.h"
#include "engine/image/memimg.h"

namespace tervalo {

inline int MemImgBytesPerPixel(const MEMIMG* image) { return image->body->layout->bytes_per_pixel; }

// A destination the renderer may draw into: a body without palette and without alpha.
inline bool IsDrawableMemImg(const MEMIMG* image) {
  return image != nullptr && image->body != nullptr && image->body->layout != nullptr &&
         image->body->palette_flag != 1 && image->body->alpha_flag != 1;
}

// The draw area, also kept inside the destination view so no write can leave the image.
inline RECT DrawBoundsFor(const MEMIMG* destination) {
  RECT area = g_SoftRenderSettings.draw_area;
  RECT view{0, 0, destination->width, destination->height};
  ClampRectToRect(&area, &view);
  return area;
}

// A blend graph must cover every source pixel the draw reads.
inline bool BlendGraphCovers(const MEMIMG* graph, int right, int bottom) {
  return graph->body != nullptr && graph->width >= right && graph->height >= bottom;
}

}  // namespace tervalo
