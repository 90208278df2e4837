// screen_output_test.cpp -- DIB output into the captured window picture: widening, GDI row order, scaling.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "platform/backend.h"
#include "platform/gdi/screen_output.h"
#include "tests/support/row_loop_builds.h"

namespace tervalo::platform {
namespace {

BITMAPINFO Rgb565Info(int width, int height) {
  return MakeBitfieldsInfo(width, -height, 16, 0xF800, 0x07E0, 0x001F);
}

class ScreenOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetBackend(Backend::Headless);
    ResetPresentCapture();
  }
  int window_ = 1;  // any non-null window handle
};

TEST_F(ScreenOutputTest, WideningRepeatsTopBits) {
  BITMAPINFO info = Rgb565Info(1, 1);
  EXPECT_EQ(WidenToXrgb8888(0xFFFF, &info), 0xFFFFFFu & 0x00FFFFFFu);
  EXPECT_EQ(WidenToXrgb8888(0x0000, &info), 0u);
  // r5 = 0x10 -> 0x84, g6 = 0x20 -> 0x82, b5 = 0x01 -> 0x08.
  EXPECT_EQ(WidenToXrgb8888((0x10 << 11) | (0x20 << 5) | 0x01, &info), 0x848208u);
  BITMAPINFO wide = MakeBitfieldsInfo(1, -1, 32, 0xFF0000, 0xFF00, 0xFF);
  EXPECT_EQ(WidenToXrgb8888(0xAB123456u, &wide), 0x123456u);
}

TEST_F(ScreenOutputTest, WholeScreenCopyIsCapturedExactly) {
  std::vector<uint16_t> padded = {0xF800, 0x07E0, 0x001F, 0, 0xFFFF, 0x0000, 0x8410, 0};
  BITMAPINFO info = Rgb565Info(3, 2);
  HDC dc = GetDC(&window_);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(SetDIBitsToDevice(dc, 0, 0, 3, 2, 0, 0, 0, 2, padded.data(), &info, DIB_RGB_COLORS), 2);
  ReleaseDC(&window_, dc);
  WindowPicture p = GetLastPresentedPicture();
  ASSERT_EQ(p.width, 3);
  ASSERT_EQ(p.height, 2);
  std::vector<uint32_t> expected = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0x848284};
  EXPECT_EQ(std::vector<uint32_t>(p.pixels, p.pixels + 6), expected);
  EXPECT_EQ(GetPresentCount(), 1);
}

TEST_F(ScreenOutputTest, StretchCountsSourceRowsFromTheBottom) {
  // A 4 x 4 top-down screen whose pixel value is its row number; the top-left 2 x 2 quarter doubled,
  // addressed as GDI does with y = height - bottom = 2.
  std::vector<uint16_t> screen(16);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) screen[y * 4 + x] = static_cast<uint16_t>(y * 4 + x);
  BITMAPINFO info = Rgb565Info(4, 4);
  HDC dc = GetDC(&window_);
  EXPECT_EQ(StretchDIBits(dc, 0, 0, 4, 4, 0, 2, 2, 2, screen.data(), &info, DIB_RGB_COLORS, SRCCOPY), 4);
  WindowPicture p = GetLastPresentedPicture();
  ASSERT_EQ(p.width, 4);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      uint32_t source = static_cast<uint32_t>((y / 2) * 4 + x / 2);
      EXPECT_EQ(p.pixels[y * 4 + x], WidenToXrgb8888(source, &info)) << x << "," << y;
    }
  }
}

// The fast row paths (unscaled spans and the scaled column walk) against the general channel rule, over every
// RGB565 value and over 32-bit pixels with a busy top byte, placed at odd picture columns.
TEST_F(ScreenOutputTest, FastWideningEqualsTheGeneralRuleForEveryValue) {
  test_support::ForEachRowLoopBuild([&] {
    std::vector<uint16_t> all(65536);
    for (uint32_t v = 0; v < 65536; ++v) all[v] = static_cast<uint16_t>(v);
    BITMAPINFO info565 = Rgb565Info(256, 256);
    std::vector<uint32_t> wide(256 * 256);
    for (uint32_t v = 0; v < wide.size(); ++v) wide[v] = v * 2654435761u;
    BITMAPINFO info8888 = MakeBitfieldsInfo(256, -256, 32, 0xFF0000, 0xFF00, 0xFF);
    struct Source {
      const void* bits;
      const BITMAPINFO* info;
      uint32_t (*value)(const void* bits, int index);
    };
    const Source sources[] = {
        {all.data(), &info565, [](const void* b, int i) { return uint32_t{static_cast<const uint16_t*>(b)[i]}; }},
        {wide.data(), &info8888, [](const void* b, int i) { return static_cast<const uint32_t*>(b)[i]; }},
    };
    for (const Source& source : sources) {
      for (int scale : {1, 2}) {
        ResetPresentCapture();
        HDC dc = GetDC(&window_);
        const int x0 = 3;  // not on any alignment
        ASSERT_EQ(StretchDIBits(dc, x0, 0, 256 * scale, 256, 0, 0, 256, 256, source.bits, source.info, DIB_RGB_COLORS,
                                SRCCOPY),
                  256);
        WindowPicture p = GetLastPresentedPicture();
        ASSERT_EQ(p.width, x0 + 256 * scale);
        int wrong = 0;
        for (int y = 0; y < 256; ++y) {
          for (int x = 0; x < 256 * scale; ++x) {
            uint32_t expected = WidenToXrgb8888(source.value(source.bits, y * 256 + x / scale), source.info);
            if (p.pixels[y * p.width + x0 + x] != expected && wrong++ < 5)
              ADD_FAILURE() << "bits " << source.info->bmiHeader.biBitCount << " scale " << scale << " at " << x << ","
                            << y;
          }
        }
        EXPECT_EQ(wrong, 0);
      }
    }
  });
}

// Unscaled rows of every length around the vectors' eight pixels, each in a buffer of its own exact size (a wide
// load or store past a row's end is the checked builds' to find): whole steps and the tail widen alike.
TEST_F(ScreenOutputTest, RowsOfEveryLengthWidenToTheirLastPixel) {
  test_support::ForEachRowLoopBuild([&] {
    for (int bits : {16, 32}) {
      for (int width = 1; width <= 33; ++width) {
        SCOPED_TRACE(testing::Message() << bits << " bits, " << width << " wide");
        BITMAPINFO info = bits == 16 ? Rgb565Info(width, 1) : MakeBitfieldsInfo(width, -1, 32, 0xFF0000, 0xFF00, 0xFF);
        auto row565 = std::make_unique<uint16_t[]>(width);
        auto row8888 = std::make_unique<uint32_t[]>(width);
        for (int x = 0; x < width; ++x) {
          row8888[x] = (x + 1) * 2654435761u;
          row565[x] = static_cast<uint16_t>(row8888[x] >> 16);
        }
        const void* row = bits == 16 ? static_cast<const void*>(row565.get()) : row8888.get();
        ResetPresentCapture();
        HDC dc = GetDC(&window_);
        ASSERT_EQ(StretchDIBits(dc, 0, 0, width, 1, 0, 0, width, 1, row, &info, DIB_RGB_COLORS, SRCCOPY), 1);
        WindowPicture p = GetLastPresentedPicture();
        ASSERT_EQ(p.width, width);
        for (int x = 0; x < width; ++x) {
          uint32_t source = bits == 16 ? uint32_t{row565[x]} : row8888[x];
          EXPECT_EQ(p.pixels[x], WidenToXrgb8888(source, &info)) << "at " << x;
        }
      }
    }
  });
}

TEST_F(ScreenOutputTest, NoWindowNoContextAndPngIsWritten) {
  EXPECT_EQ(GetDC(nullptr), nullptr);
  EXPECT_EQ(WriteLastPresentedPictureAsPng("/tmp/none.png"), -1);
  std::vector<uint16_t> screen(4, 0xF800);
  BITMAPINFO info = Rgb565Info(2, 2);
  SetDIBitsToDevice(GetDC(&window_), 0, 0, 2, 2, 0, 0, 0, 2, screen.data(), &info, DIB_RGB_COLORS);
  char path[] = "/tmp/screen_output_testXXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(WriteLastPresentedPictureAsPng(path), 0);
  FILE* f = std::fopen(path, "rb");
  unsigned char magic[8] = {};
  ASSERT_EQ(std::fread(magic, 1, 8, f), 8u);
  std::fclose(f);
  EXPECT_EQ(magic[1], 'P');
  std::remove(path);
}

}  // namespace
}  // namespace tervalo::platform
