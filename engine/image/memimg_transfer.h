// memimg_transfer.h -- decoded pixels into a software image, with the premultiplied copy and the run table.
#pragma once

#include "engine/image/graph_image.h"
#include "engine/image/memimg.h"

namespace tervalo {

// The alpha image supplies alpha through its red channel. -1 when the conversion refuses (an empty rectangle).
int CopyGraphImageToMemImg(const GraphImage* image, const GraphImage* alpha_image, MEMIMG* view, int source_x,
                           int source_y, int width, int height, int destination_x, int destination_y,
                           int transparent_flag);

}  // namespace tervalo
