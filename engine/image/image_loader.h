// image_loader.h -- the loading road from a file or memory block to a GraphImage, and the image decoders.
#pragma once

#include "engine/file/file_table.h"
#include "engine/image/graph_image.h"
#include "engine/image/image_state.h"

namespace tervalo {

enum AlphaImageSource {
  ALPHA_IMAGE_FROM_FILE_NAME = 0,
  ALPHA_IMAGE_FROM_MEMORY = 1,
};

// The built-in decoders in try order, ended by a null entry.
extern const ImageLoaderCallback ImageLoaderTable[];

int DecodeBmpImage(StreamReader* reader, GraphImage* image);
int DecodeJpegImage(StreamReader* reader, GraphImage* image);
int DecodePngImage(StreamReader* reader, GraphImage* image);
int DecodeBgraImage(StreamReader* reader, GraphImage* image);
int DecodeTgaImage(StreamReader* reader, GraphImage* image);
int DecodeDdsImage(StreamReader* reader, GraphImage* image);

int RunImageLoaders(StreamReader* reader, GraphImage* image);
// memory_flag 0: path names a file; 1: data and size name the image bytes. With dib_flag 1 the image goes to
// *info and *bits instead of image.
int LoadGraphImageFromSource(const char* path, const void* data, int size, int memory_flag, int dib_flag,
                             int mirror_flag, GraphImage* image, BITMAPINFO** info, uint8_t** bits);
// -1 when the image fails; 0 with an alpha image; 1 without one.
int LoadGraphImageWithAlpha(const char* path, const void* data, int size, int memory_flag, const void* alpha_data,
                            int alpha_size, int alpha_source, GraphImage* image, GraphImage* alpha_image,
                            int mirror_flag);
int LoadGraphImageFromMemory(const char* path, const void* data, int size, int memory_flag, GraphImage* image,
                             int mirror_flag);
// "_a" inserted before the first '.' of the file name; destination holds 260 bytes. -1 when it would not fit.
int MakeAlphaFileName(char* destination, const char* path);

}  // namespace tervalo
