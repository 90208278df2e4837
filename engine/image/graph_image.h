// graph_image.h -- the decoded image in main memory and the operations on whole images and rectangles.
#pragma once

#include <cstdint>

#include "engine/image/color_layout.h"
#include "platform/types/bitmap_info.h"

namespace tervalo {

// Rows run top-down from pixels, pitch bytes apart. The record owns its pixel buffer (a tracked block);
// copying the record by value moves that ownership. Block-compressed images keep DXT blocks, pitch 0.
struct GraphImage {
  ColorLayout layout;
  int width;
  int height;
  int pitch;
  uint8_t* pixels;
  int mip_count;  // levels stored one after the other; 0 for a single level
};

using platform::BITMAPINFO;
using platform::BITMAPINFOHEADER;

using platform::BI_BITFIELDS;
using platform::BI_RGB;
using platform::BI_RLE4;
using platform::BI_RLE8;

// Single pixels.
uint32_t ReadPixelAsArgb(const GraphImage* image, int x, int y);
int WriteGraphImagePixel(GraphImage* image, int x, int y, int red, int green, int blue, int alpha);
int ReadGraphImagePixel(GraphImage* image, int x, int y, int* red, int* green, int* blue, int* alpha);

// Whole images and rectangles.
int CreateGraphImageLike(int width, int height, const GraphImage* model, GraphImage* image);
int CreateArgb8GraphImage(int width, int height, GraphImage* image);
int CreateXrgb8GraphImage(int width, int height, GraphImage* image);
void FreeGraphImage(GraphImage* image);
int ZeroGraphImageRect(GraphImage* image, int x, int y, int width, int height);
int MirrorGraphImage(GraphImage* image);
int RotateGraphImage180(GraphImage* image);
int ShrinkPixelsByHalf(const ColorLayout* layout, uint8_t* destination, int destination_pitch,
                       const uint8_t* source, int source_pitch, int destination_x, int destination_y,
                       int source_x, int source_y, int source_width, int source_height);
int MakeDibFromGraphImage(GraphImage* image, BITMAPINFO* info, uint8_t** bits, int copy_flag, int force_24_flag);
int CopyGraphImageRect(int source_x, int source_y, int width, int height, int destination_x, int destination_y,
                       GraphImage* source, GraphImage* destination);
int ScaleGraphImageRect(int x1, int y1, int x2, int y2, GraphImage* source, int dx1, int dy1, int dx2, int dy2,
                        GraphImage* destination, int mode);

// Expands DXT blocks into ARGB8888 pixels in place; 0 for plain images.
int DecompressGraphImageBlocks(GraphImage* image);

}  // namespace tervalo
