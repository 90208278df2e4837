// soft_fixture.h -- software images, draw settings and pixel access shared by the renderer tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "engine/softrender/render_settings.h"
#include "engine/image/memimg.h"
#include "engine/image/render_tables.h"
#include "softrender/reference_model.h"

namespace tervalo::testing {

// A software image that releases itself.
struct SoftImage {
  // Zero-initialized; CreateMemImg fills it in.
  MEMIMG view{};
  SoftImage(int width, int height, int format, int palette = 0, int alpha = 0, uint32_t key = 0,
            int extra = 0) {
    // A nonzero return fails the test but still constructs the object.
    EXPECT_EQ(0, CreateMemImg(&view, width, height, -1, key, format, palette, alpha, extra, nullptr));
  }
  // Copies are deleted, so each image is released exactly once.
  ~SoftImage() { ReleaseMemImg(&view); }
  SoftImage(const SoftImage&) = delete;
  SoftImage& operator=(const SoftImage&) = delete;

  MEMIMG* get() { return &view; }
  int bpp() const { return view.body->layout->bytes_per_pixel; }
  // Rows step by pitch, not width × bpp, so row padding is skipped.
  uint8_t* at(int x, int y) { return view.pixels + static_cast<ptrdiff_t>(y) * view.body->pitch + x * bpp(); }

  // Reads 1, 2 or 4 bytes, following the format's bytes per pixel.
  uint32_t Get(int x, int y) {
    uint8_t* p = at(x, y);
    switch (bpp()) {
      case 1: return *p;
      case 2: return *reinterpret_cast<uint16_t*>(p);
      default: return *reinterpret_cast<uint32_t*>(p);
    }
  }
  // v is cut to the pixel's width, so the high bits of a 16-bit value are lost.
  void Set(int x, int y, uint32_t v) {
    uint8_t* p = at(x, y);
    switch (bpp()) {
      case 1: *p = static_cast<uint8_t>(v); break;
      case 2: *reinterpret_cast<uint16_t*>(p) = static_cast<uint16_t>(v); break;
      default: *reinterpret_cast<uint32_t*>(p) = v; break;
    }
  }
  void Fill(uint32_t v) {
    for (int y = 0; y < view.height; ++y)
      for (int x = 0; x < view.width; ++x) Set(x, y, v);
  }
  // Pixels are listed row by row, as Fill writes them.
  std::vector<uint32_t> Snapshot() {
    std::vector<uint32_t> out;
    for (int y = 0; y < view.height; ++y)
      for (int x = 0; x < view.width; ++x) out.push_back(Get(x, y));
    return out;
  }
  // The palette entry i as a raw destination pixel.
  uint32_t PaletteEntry(int i) {
    // Entries are 16-bit for RGB565 images and 32-bit otherwise.
    if (view.body->format == MEMIMG_FORMAT_RGB565) return static_cast<uint16_t*>(view.body->palette)[i];
    return static_cast<uint32_t*>(view.body->palette)[i];
  }
  void SetPaletteEntry(int i, uint32_t v) {
    if (view.body->format == MEMIMG_FORMAT_RGB565) static_cast<uint16_t*>(view.body->palette)[i] = static_cast<uint16_t>(v);
    else static_cast<uint32_t*>(view.body->palette)[i] = v;
  }
};

// Tables built once; draw settings set per test.
inline void SetDraw(int mode, int param, uint32_t tint, RECT area) {
  // These are process-wide settings that persist between tests, which is why SetUp resets them.
  g_SoftRenderSettings.blend_mode = mode;
  g_SoftRenderSettings.blend_param = param;
  g_SoftRenderSettings.draw_tint = tint;
  g_SoftRenderSettings.draw_area = area;
}

class SoftRenderTest : public ::testing::Test {
 protected:
  // The tables are built once for the suite, before any test runs.
  static void SetUpTestSuite() { BuildMemImgTables(); }
  // Every test starts with no blend, a white tint and an area large enough to cover any test
  // image.
  void SetUp() override { SetDraw(BLEND_MODE_NONE, 0, DRAW_TINT_WHITE, RECT{0, 0, 4096, 4096}); }
};

// Channel values (red, green, blue) to a raw pixel.
inline uint32_t Rgb32(int r, int g, int b) { return static_cast<uint32_t>(r << 16 | g << 8 | b); }
// Values are not masked, so each must fit its 5, 6 or 5 bits. For example, Rgb16(15, 31, 15) is
// 0x7BEF.
inline uint32_t Rgb16(int r, int g, int b) { return static_cast<uint32_t>(r << 11 | g << 5 | b); }

}  // namespace tervalo::testing
