// bmp_loader_test.cpp -- BMP files of every bit count, both row orders, run lengths and bit fields.
#include <gtest/gtest.h>

#include "engine/core/tracked_memory.h"
#include "engine/image/image_loader.h"
#include "tests/image/image_fixtures.h"

namespace tervalo {
namespace {

using test::Bytes;
using test::BmpSpec;
using test::PixelAt;

// Encodes the spec with WriteBmp, decodes it with DecodeBmpImage and checks the result with
// EXPECT_EQ, so a wrong result is reported but the test goes on. The image is returned even when
// decoding was meant to fail; callers free it only in the cases that expect success.
GraphImage Load(const BmpSpec& spec, int expected = 0) {
  GraphImage img{};
  EXPECT_EQ(test::DecodeBytes(DecodeBmpImage, test::WriteBmp(spec), &img), expected);
  return img;
}

TEST(BmpLoader, Bottom24BitRowsComeOutTopDown) {
  BmpSpec s;
  s.width = 3;
  s.height = 2;
  // File rows: bottom row first (12 bytes each).
  s.pixel_data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 11, 12, 13, 14, 15, 16, 17, 18, 19, 0, 0, 0};
  GraphImage img = Load(s);
  EXPECT_EQ(img.pitch, 12);
  EXPECT_EQ(img.layout.bits_per_pixel, 24);
  // Positive height means bottom-up rows, so the second file row becomes row 0. Its first pixel is
  // bytes 11, 12, 13, read little-endian as 0x0D0C0B.
  EXPECT_EQ(PixelAt(img, 0, 0), 0x0D0C0Bu);
  // Row 1 is the first file row; pixel 2 there is bytes 7, 8, 9, which gives 0x090807.
  EXPECT_EQ(PixelAt(img, 2, 1), 0x090807u);
  FreeGraphImage(&img);
}

TEST(BmpLoader, TopDown8BitKeepsPalette) {
  BmpSpec s;
  s.width = 4;
  // A negative height means top-down rows, so the pixel data keeps its file order: row 0 is {1, 0,
  // 0, 1}.
  s.height = -2;
  s.bits = 8;
  s.palette.assign(256, 0);
  // In little-endian order this entry's bytes are 30, 20, 10, FF: blue 0x30, green 0x20, red 0x10,
  // reserved 0xFF.
  s.palette[1] = 0xFF102030;  // the reserved byte is cleared on load
  s.pixel_data = {1, 0, 0, 1, 0, 1, 1, 0};
  GraphImage img = Load(s);
  EXPECT_EQ(img.layout.bytes_per_pixel, 1);
  EXPECT_EQ(img.pitch, 4);
  EXPECT_EQ(PixelAt(img, 3, 0), 1u);
  EXPECT_EQ(PixelAt(img, 0, 1), 0u);
  EXPECT_EQ(img.layout.palette[1].red, 0x10);
  EXPECT_EQ(img.layout.palette[1].blue, 0x30);
  EXPECT_EQ(img.layout.palette[1].reserved, 0);
  FreeGraphImage(&img);
}

// A colour table shorter than 256 by its count, after the plain and the V4 header (the table follows the header).
TEST(BmpLoader, ShortColourTableByCount) {
  // One case for the 40-byte header and one for the 108-byte header, each with its own width and
  // second colour. With colours_used at 2, palette entry 2 must stay zero.
  struct Case {
    int header_size, width;
    uint32_t colour;
    uint8_t red, green, blue;
  } cases[] = {
      {40, 2, 0xABCDEF, 0xAB, 0xCD, 0xEF},
      {108, 1, 0x123456, 0x12, 0x34, 0x56},
  };
  for (const Case& c : cases) {
    BmpSpec s;
    s.header_size = c.header_size;
    s.width = c.width;
    s.height = 1;
    s.bits = 8;
    s.colours_used = 2;
    s.palette = {0x000000, c.colour};
    // The row is padded to 4 bytes, and its first pixel is index 1, the test colour.
    s.pixel_data = {1, 0, 0, 0};
    GraphImage img = Load(s);
    EXPECT_EQ(img.layout.palette[1].red, c.red) << c.header_size;
    EXPECT_EQ(img.layout.palette[1].green, c.green) << c.header_size;
    EXPECT_EQ(img.layout.palette[1].blue, c.blue) << c.header_size;
    EXPECT_EQ(img.layout.palette[2].red, 0) << c.header_size;
    FreeGraphImage(&img);
    s.colours_used = 300;  // more than 8 bits can index
    Load(s, -1);
  }
}

TEST(BmpLoader, ThirtyTwoBitKeepsAlpha) {
  BmpSpec s;
  s.width = 1;
  s.height = 1;
  s.bits = 32;
  // These bytes read little-endian as 0x00102030. The alpha mask is kept even though this pixel's
  // alpha byte is zero.
  s.pixel_data = {0x30, 0x20, 0x10, 0x00};
  GraphImage img = Load(s);
  EXPECT_EQ(img.layout.alpha_mask, 0xFF000000u);
  EXPECT_EQ(PixelAt(img, 0, 0), 0x00102030u);
  FreeGraphImage(&img);
}

TEST(BmpLoader, FourBitNibbles) {
  BmpSpec s;
  s.width = 3;
  s.height = 1;
  s.bits = 4;
  s.palette.assign(16, 0x111111);
  // The high nibble comes first: 0x12 gives pixels 1 and 2, and 0x30 gives pixel 3. Three 4-bit
  // pixels take 2 bytes, padded to a pitch of 4.
  s.pixel_data = {0x12, 0x30, 0, 0};
  GraphImage img = Load(s);
  EXPECT_EQ(img.pitch, 4);
  EXPECT_EQ(PixelAt(img, 0, 0), 1u);
  EXPECT_EQ(PixelAt(img, 1, 0), 2u);
  EXPECT_EQ(PixelAt(img, 2, 0), 3u);
  EXPECT_EQ(img.layout.palette[15].red, 0x11);
  // Only 16 entries were given, so entry 16 stays zero.
  EXPECT_EQ(img.layout.palette[16].red, 0);
  FreeGraphImage(&img);
}

TEST(BmpLoader, RunLength8) {
  BmpSpec s;
  s.width = 4;
  s.height = 2;
  s.bits = 8;
  s.compression = BI_RLE8;
  s.palette.assign(256, 0);
  // 03 41 is three pixels of 0x41, 00 00 ends the line and 00 01 ends the bitmap. With a positive
  // height, the first decoded line is image row 1. Its fourth pixel is never written and stays 0,
  // and row 0 stays all zero.
  s.pixel_data = {0x03, 0x41, 0x00, 0x00, 0x00, 0x01};
  GraphImage img = Load(s);
  EXPECT_EQ(PixelAt(img, 0, 1) | PixelAt(img, 1, 1) << 8 | PixelAt(img, 2, 1) << 16 | PixelAt(img, 3, 1) << 24,
            0x00414141u);
  EXPECT_EQ(PixelAt(img, 0, 0), 0u);
  FreeGraphImage(&img);
  // A delta after three pixels moves to column 5 of the next row; an absolute run is padded to even.
  s.width = 8;
  s.height = -2;
  // Trace: 03 07 writes 7 at x 0 to 2. 00 02 02 01 is a delta of 2 right and 1 down, to x 5 of row
  // 1. 00 03 then writes 0A 0B 0C at x 5 to 7, and the next 00 is padding. 00 01 ends the bitmap,
  // so x 4 of row 1 stays 0.
  s.pixel_data = {0x03, 0x07, 0x00, 0x02, 0x02, 0x01, 0x00, 0x03, 0x0A, 0x0B, 0x0C, 0x00, 0x00, 0x01};
  img = Load(s);
  EXPECT_EQ(PixelAt(img, 2, 0), 7u);
  EXPECT_EQ(PixelAt(img, 4, 1), 0u);
  EXPECT_EQ(PixelAt(img, 5, 1), 0x0Au);
  EXPECT_EQ(PixelAt(img, 7, 1), 0x0Cu);
  FreeGraphImage(&img);
}

TEST(BmpLoader, RunLength4) {
  BmpSpec s;
  s.width = 5;
  s.height = -1;
  s.bits = 4;
  s.compression = BI_RLE4;
  s.palette.assign(16, 0);
  // A run of five pixels alternates the nibbles 1 and 2, giving 1, 2, 1, 2, 1.
  s.pixel_data = {0x05, 0x12, 0x00, 0x01};
  GraphImage img = Load(s);
  std::vector<uint32_t> row;
  for (int x = 0; x < 5; ++x) row.push_back(PixelAt(img, x, 0));
  EXPECT_EQ(row, (std::vector<uint32_t>{1, 2, 1, 2, 1}));
  FreeGraphImage(&img);
  // AB C0 holds the nibbles A, B, C; the two data bytes are already an even count, so no pad byte
  // follows.
  s.pixel_data = {0x00, 0x03, 0xAB, 0xC0, 0x00, 0x01};  // absolute run of three nibbles
  img = Load(s);
  EXPECT_EQ(PixelAt(img, 2, 0), 0x0Cu);
  FreeGraphImage(&img);
}

TEST(BmpLoader, RunawayRunLengthsAreRefused) {
  int blocks = GetTrackedMemoryBlockCount();
  BmpSpec s;
  s.width = 4;
  s.height = 2;
  s.bits = 8;
  s.compression = BI_RLE8;
  s.palette.assign(256, 0);
  const Bytes bad[] = {
      {0x05, 0x41, 0x00, 0x01},                          // past the row
      {0x00, 0x00, 0x00, 0x00, 0x01, 0x41, 0x00, 0x01},  // past the image
      {0x00, 0x02, 0x05, 0x00, 0x01, 0x41, 0x00, 0x01},  // delta past the row
      {0x00, 0x05, 0x01, 0x02},                          // absolute run past the data
      {0x02, 0x41},                                      // no end-of-bitmap
  };
  for (const Bytes& data : bad) {
    s.pixel_data = data;
    Load(s, -1);
  }
  // Every refusal must give back each tracked block it took.
  EXPECT_EQ(GetTrackedMemoryBlockCount(), blocks);
}

TEST(BmpLoader, ConvertedFormatsBecome24Bit) {
  // 1 bit: palette entries through the colour table.
  BmpSpec one;
  one.width = 3;
  one.height = 1;
  one.bits = 1;
  one.palette = {0x000000, 0x11AA22};
  // 0xA0 is 1010 0000 in binary: pixels 1, 0, 1 from the top bit down.
  one.pixel_data = {0xA0, 0, 0, 0};
  GraphImage img = Load(one);
  EXPECT_EQ(img.layout.bits_per_pixel, 24);
  // Three 24-bit pixels take 9 bytes, padded to 12.
  EXPECT_EQ(img.pitch, 12);
  EXPECT_EQ(PixelAt(img, 0, 0), 0x11AA22u);
  EXPECT_EQ(PixelAt(img, 1, 0), 0u);
  EXPECT_EQ(PixelAt(img, 2, 0), 0x11AA22u);
  FreeGraphImage(&img);
  // 16 bits 5-5-5 and bit-field 5-6-5, scaled to 8 bits.
  BmpSpec rgb555;
  rgb555.width = 2;
  rgb555.height = 1;
  rgb555.bits = 16;
  // 0x7FFF has all three 5-bit fields at 31, so it comes out white. 0x7C00 has only red at 31.
  rgb555.pixel_data = {0xFF, 0x7F, 0x00, 0x7C};
  img = Load(rgb555);
  EXPECT_EQ(PixelAt(img, 0, 0), 0xFFFFFFu);
  EXPECT_EQ(PixelAt(img, 1, 0), 0xFF0000u);
  FreeGraphImage(&img);
  BmpSpec rgb565 = rgb555;
  rgb565.compression = BI_BITFIELDS;
  rgb565.masks = {0xF800, 0x7E0, 0x1F};
  // 0x07E0 is full green. 0x0010 is blue 16 of 31.
  rgb565.pixel_data = {0xE0, 0x07, 0x10, 0x00};
  img = Load(rgb565);
  EXPECT_EQ(PixelAt(img, 0, 0), 0x00FF00u);
  EXPECT_EQ(PixelAt(img, 1, 0), 0x000083u);  // 16 of 31 -> 131
  FreeGraphImage(&img);
  // A V5 header carries the masks inside it; 32-bit bit fields drop the alpha.
  BmpSpec v5;
  v5.header_size = 124;
  v5.width = 1;
  v5.height = 1;
  v5.bits = 32;
  v5.compression = BI_BITFIELDS;
  v5.masks = {0xFF, 0xFF00, 0xFF0000, 0xFF000000};
  // The red mask is the lowest byte, so red is 0x11, green 0x22 and blue 0x33. The 0x44 alpha byte
  // does not show in the 24-bit result.
  v5.pixel_data = {0x11, 0x22, 0x33, 0x44};
  img = Load(v5);
  EXPECT_EQ(PixelAt(img, 0, 0), 0x112233u);
  FreeGraphImage(&img);
}

TEST(BmpLoader, RefusedForms) {
  BmpSpec zero_bits;
  zero_bits.bits = 0;
  zero_bits.pixel_data = {0, 0, 0, 0};
  Load(zero_bits, -1);
  BmpSpec jpeg_inside;
  jpeg_inside.compression = 4;
  jpeg_inside.pixel_data = {0, 0, 0, 0};
  Load(jpeg_inside, -1);
  BmpSpec core_header;
  core_header.header_size = 12;
  core_header.pixel_data = {0, 0, 0, 0};
  Load(core_header, -1);
  BmpSpec short_rows;
  short_rows.width = 10;
  short_rows.height = 10;
  // Ten rows need at least 4 bytes each, so 20 bytes cannot hold them.
  short_rows.pixel_data = Bytes(20, 0);
  Load(short_rows, -1);
  BmpSpec huge;
  huge.width = 100000;
  huge.height = 100000;
  huge.pixel_data = Bytes(16, 0);
  Load(huge, -1);
  GraphImage img{};
  // Four bytes beginning 'B', 'X' are refused.
  EXPECT_EQ(test::DecodeBytes(DecodeBmpImage, Bytes{'B', 'X', 0, 0}, &img), -1);
}

}  // namespace
}  // namespace tervalo
