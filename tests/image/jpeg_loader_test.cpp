// jpeg_loader_test.cpp -- JPEG files written with libjpeg's compressor, decoded and compared with libjpeg's
// own decoding of the same bytes.
#include <gtest/gtest.h>

#include "engine/core/tracked_memory.h"
#include "engine/image/image_loader.h"
#include "tests/image/image_fixtures.h"

namespace tervalo {
namespace {

using test::Bytes;

// Samples are interleaved as x * 9 + y * 5 + c * 60, cut to 8 bits, so each channel and each
// neighbouring pixel differs.
Bytes Gradient(int width, int height, int components) {
  Bytes p;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < components; ++c) p.push_back(static_cast<uint8_t>(x * 9 + y * 5 + c * 60));
  return p;
}

// The engine's image holds libjpeg's pixels, colour as blue, green, red.
void ExpectMatchesReference(const Bytes& file, const GraphImage& img) {
  int width = 0, height = 0, components = 0;
  Bytes reference = test::DecodeJpegReference(file, &width, &height, &components);
  ASSERT_EQ(img.width, width);
  ASSERT_EQ(img.height, height);
  // Rows carry no padding: the pitch equals width times components.
  ASSERT_EQ(img.pitch, width * components);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint8_t* ref = &reference[(y * width + x) * components];
      const uint8_t* got = img.pixels + y * img.pitch + x * components;
      if (components == 1) {
        ASSERT_EQ(got[0], ref[0]);
      } else {
        // The engine's first byte matches the reference's third sample, because the engine stores
        // blue first.
        ASSERT_EQ(got[0], ref[2]) << x << "," << y;
        ASSERT_EQ(got[1], ref[1]);
        ASSERT_EQ(got[2], ref[0]);
      }
    }
  }
}

// Covers colour and grey, baseline and progressive. 5 by 3, 37 by 21 and 9 by 9 are not multiples
// of 8, so partial blocks at the right and bottom edges are decoded too.
TEST(JpegLoader, ColourGreyAndProgressive) {
  struct Case {
    int width, height, components;
    bool progressive;
  } cases[] = {{5, 3, 3, false}, {37, 21, 3, true}, {9, 9, 1, false}, {16, 8, 1, true}};
  for (const Case& c : cases) {
    Bytes file = test::WriteJpeg(c.width, c.height, c.components, Gradient(c.width, c.height, c.components),
                                 c.progressive);
    GraphImage img{};
    ASSERT_EQ(test::DecodeBytes(DecodeJpegImage, file, &img), 0);
    if (c.components == 3) {
      EXPECT_EQ(img.layout.bits_per_pixel, 24);
    } else {
      EXPECT_EQ(img.layout.bytes_per_pixel, 1);
      // Grey images carry a palette whose entry n is grey n, here 77.
      EXPECT_EQ(img.layout.palette[77].red, 77);
    }
    ExpectMatchesReference(file, img);
    FreeGraphImage(&img);
  }
}

TEST(JpegLoader, FirstPixelIsBlueGreenRed) {
  Bytes red(5 * 2 * 3);
  // Only the first sample of each pixel is set, which the writer takes as red.
  for (size_t i = 0; i < red.size(); i += 3) red[i] = 250;
  Bytes file = test::WriteJpeg(5, 2, 3, red, false, 100);
  GraphImage img{};
  ASSERT_EQ(test::DecodeBytes(DecodeJpegImage, file, &img), 0);
  EXPECT_EQ(img.pitch, 15);
  // JPEG is lossy, so the test uses bounds rather than exact values: blue near 0 in byte 0, red
  // near 250 in byte 2.
  EXPECT_LT(img.pixels[0], 8);
  EXPECT_GT(img.pixels[2], 240);
  FreeGraphImage(&img);
}

TEST(JpegLoader, EmptyForeignAndCutStreams) {
  int blocks = GetTrackedMemoryBlockCount();
  GraphImage img{};
  // An empty stream and a PNG signature are both refused.
  EXPECT_EQ(test::DecodeBytes(DecodeJpegImage, Bytes{}, &img), -1);
  EXPECT_EQ(test::DecodeBytes(DecodeJpegImage, Bytes{0x89, 'P', 'N', 'G', 13, 10, 26, 10}, &img), -1);
  // Cut inside the entropy-coded data: the library finishes the image with what it has.
  Bytes file = test::WriteJpeg(64, 64, 3, Gradient(64, 64, 3));
  // Two thirds of the file ends inside the entropy-coded data.
  Bytes cut(file.begin(), file.begin() + static_cast<long>(file.size() * 2 / 3));
  EXPECT_EQ(test::DecodeBytes(DecodeJpegImage, cut, &img), 0);
  EXPECT_EQ(img.width, 64);
  FreeGraphImage(&img);
  // Cut inside the header: refused.
  EXPECT_EQ(test::DecodeBytes(DecodeJpegImage, Bytes(file.begin(), file.begin() + 40), &img), -1);
  // Neither the refused streams nor the cut one leave tracked blocks behind.
  EXPECT_EQ(GetTrackedMemoryBlockCount(), blocks);
}

TEST(JpegLoader, LargerThanOneRefill) {
  Bytes file = test::WriteJpeg(200, 120, 3, Gradient(200, 120, 3), false, 100);
  // The file must exceed two 4096-byte blocks for the test to cover what its name says.
  ASSERT_GT(file.size(), 4096u * 2);
  GraphImage img{};
  ASSERT_EQ(test::DecodeBytes(DecodeJpegImage, file, &img), 0);
  ExpectMatchesReference(file, img);
  FreeGraphImage(&img);
}

}  // namespace
}  // namespace tervalo
