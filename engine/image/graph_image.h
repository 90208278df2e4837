// graph_image.h -- the decoded image in main memory and the operations on whole images and rectangles.
#pragma once

#include <cstdint>

#include "engine/image/color_layout.h"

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

struct BITMAPINFOHEADER {
  uint32_t biSize;
  int32_t biWidth;
  int32_t biHeight;
  uint16_t biPlanes;
  uint16_t biBitCount;
  uint32_t biCompression;
  uint32_t biSizeImage;
  int32_t biXPelsPerMeter;
  int32_t biYPelsPerMeter;
  uint32_t biClrUsed;
  uint32_t biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  PaletteEntry bmiColors[256];
};

inline constexpr uint32_t BI_RGB = 0;
inline constexpr uint32_t BI_RLE8 = 1;
inline constexpr uint32_t BI_RLE4 = 2;
inline constexpr uint32_t BI_BITFIELDS = 3;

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
