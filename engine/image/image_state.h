// image_state.h -- the images subsystem's global state: user decoders, soft-image slots, the screen's depth.
#pragma once

#include "engine/core/handle_table.h"
#include "engine/image/graph_image.h"
#include "engine/file/file_table.h"

namespace tervalo {

// A decoder: 0 when it recognised the data and filled the record, -1 otherwise (leaving nothing allocated).
using ImageLoaderCallback = int (*)(StreamReader* reader, GraphImage* image);

inline constexpr int USER_IMAGE_LOADER_LIMIT = 10;
inline constexpr int SOFT_IMAGE_LIMIT = 8192;

struct SoftImageRecord {
  GraphImage image;
  int check;
};

struct ImageState {
  ImageLoaderCallback user_loaders[USER_IMAGE_LOADER_LIMIT];
  int user_loader_count;  // nothing in this program registers one
  HandleTable<SoftImageRecord, HANDLE_KIND_SOFT_IMAGE, SOFT_IMAGE_LIMIT> soft_images;
  int (*screen_color_bits)();  // graphics' answer, handed down at its start; null: 16
};

extern ImageState g_ImageState;

}  // namespace tervalo
