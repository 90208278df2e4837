// yuv_tables.cpp -- builds the conversion tables and turns decoded planes into RGB or packed YUV.
#include "engine/movie/yuv_tables.h"

#include <initializer_list>

#include "engine/image/graph_image.h"

namespace tervalo {

// Filled by BuildYuvConversionTables; the converters read it without checking, so the tables must
// be built before any ConvertYuvToImage call or every pixel comes out wrong.
YuvConversionTables g_YuvTables;

int BuildYuvConversionTables() {
  YuvConversionTables& t = g_YuvTables;
  // Entry i + 512 holds i limited to 0..255, so sums from -512 to 767 can be looked up; for
  // example -3 gives 0 and 300 gives 255.
  for (int i = -512; i < 768; ++i) t.clamp[i + 512] = static_cast<uint8_t>(i < 0 ? 0 : i > 255 ? 255 : i);
  for (int i = 0; i < 256; ++i) {
    // The factors are scaled by 16384 (14 bits), so 26148 stands for about 1.596; these are the
    // same factors the float path uses. For example, V = 200 gives 26148 * 72 = 1882656.
    t.red_from_v[i] = 26148 * (i - 128);
    t.green_from_u[i] = -6406 * (i - 128);
    t.green_from_v[i] = -13320 * (i - 128);
    t.blue_from_u[i] = 33062 * (i - 128);
    // Y is offset by 16 for studio range, so Y = 235 gives 19070 * 219 = 4176330, which is 254
    // after the division by 16384.
    t.luma[i] = 19070 * (i - 16);
  }
  return 0;
}

// Both dimensions must halve exactly. A 5-wide Y plane with 3-wide chroma fails the check (3 * 2
// != 5) and goes to the float path.
bool IsYuv420(const YuvPlanes& p) { return p.uv_width * 2 == p.y_width && p.uv_height * 2 == p.y_height; }

namespace {

inline void PutPixel(uint8_t* out, int luma, int r, int g, int b) {
  // Points at the entry for 0, so negative quotients index the table directly; the worst-case sums
  // from these tables divide to roughly -277..534.
  const uint8_t* clamp = g_YuvTables.clamp + 512;
  // Division, not a shift: the sums truncate toward zero.
  out[0] = clamp[(luma + b) / 16384];
  out[1] = clamp[(luma + g) / 16384];
  out[2] = clamp[(luma + r) / 16384];
  out[3] = 255;
}

void ConvertWithTables(const YuvPlanes& p, GraphImage* image) {
  const YuvConversionTables& t = g_YuvTables;
  // Each pass writes two Y rows that share one chroma row; IsYuv420 guarantees an even height, so
  // no row is left over.
  for (int by = 0; by < p.y_height / 2; ++by) {
    // Offsets are computed in 64 bits so that row * stride cannot overflow int on large pictures.
    const uint8_t* y0 = p.y + static_cast<int64_t>(2 * by) * p.y_stride;
    const uint8_t* y1 = y0 + p.y_stride;
    const uint8_t* u = p.u + static_cast<int64_t>(by) * p.uv_stride;
    const uint8_t* v = p.v + static_cast<int64_t>(by) * p.uv_stride;
    uint8_t* out0 = image->pixels + static_cast<int64_t>(2 * by) * image->pitch;
    uint8_t* out1 = out0 + image->pitch;
    // The three chroma terms are looked up once and reused for all four pixels of the 2 x 2 block;
    // out advances 8 bytes per block.
    for (int bx = 0; bx < p.y_width / 2; ++bx) {
      int r = t.red_from_v[v[bx]];
      int g = t.green_from_u[u[bx]] + t.green_from_v[v[bx]];
      int b = t.blue_from_u[u[bx]];
      PutPixel(out0 + bx * 8, t.luma[y0[2 * bx]], r, g, b);
      PutPixel(out0 + bx * 8 + 4, t.luma[y0[2 * bx + 1]], r, g, b);
      PutPixel(out1 + bx * 8, t.luma[y1[2 * bx]], r, g, b);
      PutPixel(out1 + bx * 8 + 4, t.luma[y1[2 * bx + 1]], r, g, b);
    }
  }
}

// Truncates toward zero before clamping, so -0.5 becomes 0 and 255.9 becomes 255.
inline int ClampFloat(float value) {
  int i = static_cast<int>(value);
  return i < 0 ? 0 : i > 255 ? 255 : i;
}

// Other layouts: chroma is read where the planes' own subsampling puts it.
void ConvertInFloat(const YuvPlanes& p, GraphImage* image) {
  for (int y = 0; y < p.y_height; ++y) {
    // Picks the chroma row proportionally: for Y row 300 of 480, a 240-row chroma plane gives row
    // 150, and a 480-row plane gives row 300.
    int cy = static_cast<int>(static_cast<int64_t>(y) * p.uv_height / p.y_height);
    const uint8_t* yrow = p.y + static_cast<int64_t>(y) * p.y_stride;
    const uint8_t* urow = p.u + static_cast<int64_t>(cy) * p.uv_stride;
    const uint8_t* vrow = p.v + static_cast<int64_t>(cy) * p.uv_stride;
    uint8_t* out = image->pixels + static_cast<int64_t>(y) * image->pitch;
    for (int x = 0; x < p.y_width; ++x) {
      int cx = static_cast<int>(static_cast<int64_t>(x) * p.uv_width / p.y_width);
      float l = 1.164f * static_cast<float>(yrow[x] - 16);
      float u = static_cast<float>(urow[cx] - 128);
      float v = static_cast<float>(vrow[cx] - 128);
      out[x * 4 + 0] = static_cast<uint8_t>(ClampFloat(l + 2.018f * u));
      out[x * 4 + 1] = static_cast<uint8_t>(ClampFloat(l - 0.391f * u - 0.813f * v));
      out[x * 4 + 2] = static_cast<uint8_t>(ClampFloat(l + 1.596f * v));
      out[x * 4 + 3] = 255;
    }
  }
}

}  // namespace

void ConvertYuvToImage(const YuvPlanes& planes, GraphImage* image) {
  // If any plane is empty, the function returns without touching the image.
  if (planes.y_width <= 0 || planes.y_height <= 0 || planes.uv_width <= 0 || planes.uv_height <= 0) return;
  if (IsYuv420(planes)) {
    ConvertWithTables(planes, image);
  } else {
    ConvertInFloat(planes, image);
  }
}

// The Y rows are written at pitch, then the V and U rows at pitch / 2, all back to back; with
// pitch 720 and 480 rows, V starts at byte 345600.
void WriteYv12(const YuvPlanes& p, uint8_t* destination, int pitch) {
  uint8_t* out = destination;
  for (int y = 0; y < p.y_height; ++y, out += pitch)
    for (int x = 0; x < p.y_width; ++x) out[x] = p.y[static_cast<int64_t>(y) * p.y_stride + x];
  // V before U, each at half the pitch.
  for (const uint8_t* plane : {p.v, p.u}) {
    for (int y = 0; y < p.uv_height; ++y, out += pitch / 2)
      for (int x = 0; x < p.uv_width; ++x) out[x] = plane[static_cast<int64_t>(y) * p.uv_stride + x];
  }
}

namespace {

// Packs each 2 x 2 block as four bytes per row; `order` gives where Y0, U, Y1 and V go.
void WritePacked(const YuvPlanes& p, uint8_t* destination, int pitch, const int order[4]) {
  // Row y reads chroma row y / 2, so each chroma row feeds two output rows.
  for (int y = 0; y < p.y_height; ++y) {
    const uint8_t* yrow = p.y + static_cast<int64_t>(y) * p.y_stride;
    const uint8_t* urow = p.u + static_cast<int64_t>(y / 2) * p.uv_stride;
    const uint8_t* vrow = p.v + static_cast<int64_t>(y / 2) * p.uv_stride;
    uint8_t* out = destination + static_cast<int64_t>(y) * pitch;
    // Each pair of pixels becomes four bytes, placed according to order.
    for (int bx = 0; bx < p.y_width / 2; ++bx) {
      out[bx * 4 + order[0]] = yrow[2 * bx];
      out[bx * 4 + order[1]] = urow[bx];
      out[bx * 4 + order[2]] = yrow[2 * bx + 1];
      out[bx * 4 + order[3]] = vrow[bx];
    }
  }
}

}  // namespace

void WriteYuy2(const YuvPlanes& p, uint8_t* destination, int pitch) {
  static const int kOrder[4] = {0, 1, 2, 3};
  WritePacked(p, destination, pitch, kOrder);
}

void WriteUyvy(const YuvPlanes& p, uint8_t* destination, int pitch) {
  // Puts U at byte 0, Y0 at 1, V at 2 and Y1 at 3.
  static const int kOrder[4] = {1, 0, 3, 2};
  WritePacked(p, destination, pitch, kOrder);
}

}  // namespace tervalo
