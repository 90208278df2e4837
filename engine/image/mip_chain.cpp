// mip_chain.cpp -- the sizes and places of the levels of an uncompressed image's mip chain.
#include "engine/image/mip_chain.h"

namespace tervalo {

namespace {

// Level 0 keeps the image's own pitch, padding included; later levels are packed. With pitch 1024,
// 250 × 100 and 4 bytes, level 0 is 102400 bytes and level 1 is 4 × 125 × 50 = 25000.
int64_t LevelBytes(int64_t pitch, int width, int height, int bytes_per_pixel, int level) {
  if (level == 0) return pitch * height;
  return int64_t{bytes_per_pixel} * MipLevelSide(width, level) * MipLevelSide(height, level);
}

}  // namespace

int FullMipChainLength(int width, int height) {
  int levels = 1;
  // For 5 × 3 the sides go to 2 × 1, then 1 × 1, giving 3 levels.
  while (width > 1 || height > 1) {
    width = width > 1 ? width / 2 : 1;
    height = height > 1 ? height / 2 : 1;
    ++levels;
  }
  return levels;
}

int MipLevelSide(int side, int level) {
  // Shifting by 32 or more is undefined, so a level from 31 up gives 0, which then becomes 1.
  int halved = level >= 31 ? 0 : side >> level;
  return halved > 0 ? halved : 1;
}

int64_t MipChainBytes(int64_t pitch, int width, int height, int bytes_per_pixel, int levels) {
  int64_t total = 0;
  // A count of 1 or less, including 0 or negative, still counts level 0.
  for (int level = 0; level < (levels > 1 ? levels : 1); ++level) {
    total += LevelBytes(pitch, width, height, bytes_per_pixel, level);
  }
  return total;
}

int ViewGraphImageMipLevel(const GraphImage* image, int level, GraphImage* view) {
  int levels = image->mip_count > 1 ? image->mip_count : 1;
  if (image->layout.block_compression != BLOCK_COMPRESSION_NONE || level < 0 || level >= levels) return -1;
  int bytes = image->layout.bytes_per_pixel;
  int64_t offset = 0;
  for (int before = 0; before < level; ++before) {
    offset += LevelBytes(image->pitch, image->width, image->height, bytes, before);
  }
  *view = *image;
  view->pixels = image->pixels + offset;
  if (level > 0) {
    view->width = MipLevelSide(image->width, level);
    view->height = MipLevelSide(image->height, level);
    // Levels above 0 are packed rows; level 0 keeps the image's pitch.
    view->pitch = bytes * view->width;
  }
  // The view reports no chain of its own.
  view->mip_count = 0;
  return 0;
}

}  // namespace tervalo
