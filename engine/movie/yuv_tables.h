// yuv_tables.h -- studio-range Y'CbCr to RGB in 14-bit fixed point, and the packed YUV writers.
#pragma once

#include <cstdint>

namespace tervalo {

struct GraphImage;

struct YuvConversionTables {
  uint8_t clamp[1280];  // index + 512: 0 below 0, 255 above 255
  int32_t red_from_v[256];
  int32_t green_from_u[256];
  int32_t green_from_v[256];
  int32_t blue_from_u[256];
  int32_t luma[256];
};

extern YuvConversionTables g_YuvTables;

// Three planes of one picture; strides are positive (rows top-down).
struct YuvPlanes {
  const uint8_t* y;
  const uint8_t* u;
  const uint8_t* v;
  int y_width, y_height, y_stride;
  int uv_width, uv_height, uv_stride;
};

int BuildYuvConversionTables();

// Writes the picture into an XRGB8888 image of at least the Y plane's size (B, G, R, 255 per pixel).
void ConvertYuvToImage(const YuvPlanes& planes, GraphImage* image);

// 4:2:0 planes only (the caller checks); `pitch` is the destination's bytes per row.
bool IsYuv420(const YuvPlanes& planes);
void WriteYv12(const YuvPlanes& planes, uint8_t* destination, int pitch);
void WriteYuy2(const YuvPlanes& planes, uint8_t* destination, int pitch);
void WriteUyvy(const YuvPlanes& planes, uint8_t* destination, int pitch);

}  // namespace tervalo
