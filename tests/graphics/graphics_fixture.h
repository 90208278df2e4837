// graphics_fixture.h -- starts the engine headless with a small 16-bit window and reads the software screen.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/log_state.h"
#include "engine/core/system_state.h"
#include "engine/graphics/draw_settings.h"
#include "engine/graphics/graphics_state.h"
#include "engine/image/graph_image.h"
#include "engine/image/memimg.h"
#include "engine/tervalo.h"
#include "platform/backend.h"
#include "platform/gdi/screen_output.h"
#include "platform/window/headless_control.h"
#include "support/headless_engine.h"
#include "support/temp_folder.h"

namespace tervalo::testing {

inline constexpr int kScreenWidth = 64;
inline constexpr int kScreenHeight = 48;

class GraphicsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The engine writes its Log.txt into the start directory: a fresh folder per test.
    ASSERT_TRUE(temp_.Make("tervalo_graphics_"));
    folder_ = temp_.path();
    ASSERT_TRUE(temp_.Enter());
    ASSERT_NO_FATAL_FAILURE(Start(kScreenWidth, kScreenHeight, 16));
  }
  void TearDown() override {
    ShutDownEngine();
    SetLogFolder("");
    EXPECT_TRUE(temp_.Leave());
    temp_.Remove();
  }

  // (Re)starts the engine headless with a screen of this size and depth in a window.
  void Start(int width, int height, int bits) { test_support::StartHeadlessEngine(width, height, bits); }

  std::string folder_;
  test_support::TempFolder temp_;

  static uint16_t ScreenPixel(int x, int y) {
    const MEMIMG* screen = g_GraphicsState.software_screen;
    uint16_t value;
    std::memcpy(&value, screen->pixels + y * screen->body->pitch + x * 2, 2);
    return value;
  }

  static std::vector<uint16_t> ScreenRows() {
    std::vector<uint16_t> rows;
    for (int y = 0; y < kScreenHeight; ++y)
      for (int x = 0; x < kScreenWidth; ++x) rows.push_back(ScreenPixel(x, y));
    return rows;
  }
};

inline uint16_t Rgb565(int r, int g, int b) {
  return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

// An XRGB8888 image whose pixels come from `color(x, y)` as 0x00RRGGBB; the caller frees it.
template <typename ColorFn>
GraphImage MakeImage(int width, int height, ColorFn color) {
  GraphImage image{};
  EXPECT_EQ(CreateXrgb8GraphImage(width, height, &image), 0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint32_t c = color(x, y);
      WriteGraphImagePixel(&image, x, y, (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF, 255);
    }
  }
  return image;
}

}  // namespace tervalo::testing
