// mip_chain.h -- where each level of an uncompressed image's mip chain lies in its pixel buffer.
#pragma once

#include <cstdint>

#include "engine/image/graph_image.h"

namespace tervalo {

// The levels follow one another: level 0 at the image's pitch, then each level half as wide and as high as the
// one before (never below 1), its rows just its pixels.

// How many levels an image of this size can have: 1 + the halvings until both sides are 1.
int FullMipChainLength(int width, int height);
// One side of a level: the side halved `level` times, never below 1.
int MipLevelSide(int side, int level);
// The bytes of the first `levels` levels (at least level 0) of such a chain.
int64_t MipChainBytes(int64_t pitch, int width, int height, int bytes_per_pixel, int levels);
// Level `level` of the image as an image of its own on the same pixels: it owns nothing and is never freed.
// -1 for block-compressed images and for a level the image does not hold.
int ViewGraphImageMipLevel(const GraphImage* image, int level, GraphImage* view);

}  // namespace tervalo
