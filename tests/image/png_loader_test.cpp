// png_loader_test.cpp -- PNG files written with libpng: every colour type and bit depth, tRNS, interlacing.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zlib.h>

#include "engine/core/tracked_memory.h"
#include "engine/image/image_loader.h"
#include "tests/image/image_fixtures.h"

namespace tervalo {
namespace {

using test::Bytes;
using test::PixelAt;
using test::PngSpec;

// Writes the spec with the libpng fixture and decodes it through DecodePngImage. Failures are
// EXPECTs, so the caller still gets the image back to free.
GraphImage Load(const PngSpec& spec) {
  GraphImage img{};
  Bytes file = test::WritePng(spec);
  EXPECT_FALSE(file.empty());
  EXPECT_EQ(test::DecodeBytes(DecodePngImage, file, &img), 0);
  return img;
}

// An RGB(A) pattern whose every pixel differs: 8-bit samples row by row.
Bytes Pattern(int width, int channels, int y) {
  // Sample c of pixel x in row y is x * 37 + y * 11 + c * 80, cut to 8 bits.
  Bytes row;
  for (int x = 0; x < width; ++x)
    for (int c = 0; c < channels; ++c) row.push_back(static_cast<uint8_t>(x * 37 + y * 11 + c * 80));
  return row;
}

TEST(PngLoader, RgbaAndRgbInBlueGreenRedOrder) {
  PngSpec s;
  s.width = 5;
  s.height = 3;
  s.colour_type = PNG_COLOR_TYPE_RGBA;
  for (int y = 0; y < 3; ++y) s.rows.push_back(Pattern(5, 4, y));
  GraphImage img = Load(s);
  // Five 4-byte pixels make 20 bytes, with no padding.
  EXPECT_EQ(img.pitch, 20);
  EXPECT_EQ(img.layout.alpha_mask, 0xFF000000u);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) {
      const uint8_t* p = &s.rows[y][x * 4];
      // PixelAt packs alpha, red, green, blue from the high byte down, while the file stores red,
      // green, blue, alpha.
      EXPECT_EQ(PixelAt(img, x, y), static_cast<uint32_t>(p[3]) << 24 | p[0] << 16 | p[1] << 8 | p[2]);
    }
  }
  FreeGraphImage(&img);
  s.colour_type = PNG_COLOR_TYPE_RGB;
  s.rows.clear();
  for (int y = 0; y < 3; ++y) s.rows.push_back(Pattern(5, 3, y));
  img = Load(s);
  // Three bytes per pixel give 15 per row, not padded to a multiple of 4.
  EXPECT_EQ(img.pitch, 15);
  EXPECT_EQ(img.layout.bits_per_pixel, 24);
  // Pixel 4 of row 2 is file bytes 12 to 14.
  EXPECT_EQ(PixelAt(img, 4, 2), static_cast<uint32_t>(s.rows[2][12] << 16 | s.rows[2][13] << 8 | s.rows[2][14]));
  FreeGraphImage(&img);
}

TEST(PngLoader, SixteenBitSamplesKeepTheirHighByte) {
  PngSpec s;
  s.width = 1;
  s.colour_type = PNG_COLOR_TYPE_RGB;
  s.bit_depth = 16;
  // The samples are 0x12FF, 0xAB01 and 0x0080, big-endian.
  s.rows = {{0x12, 0xFF, 0xAB, 0x01, 0x00, 0x80}};
  GraphImage img = Load(s);
  // Only each sample's high byte survives: 0x12, 0xAB, 0x00.
  EXPECT_EQ(PixelAt(img, 0, 0), 0x12AB00u);
  FreeGraphImage(&img);
}

TEST(PngLoader, PaletteDepths) {
  PngSpec s;
  s.width = 4;
  s.colour_type = PNG_COLOR_TYPE_PALETTE;
  s.bit_depth = 4;
  // Entry i is red i * 16, green 1, blue 2.
  for (int i = 0; i < 16; ++i) s.palette.push_back(png_color{static_cast<png_byte>(i * 16), 1, 2});
  // Four bits per index: 0x0F holds 0 and 15, and 0x3A holds 3 and 10.
  s.rows = {{0x0F, 0x3A}};
  GraphImage img = Load(s);
  EXPECT_EQ(img.layout.bytes_per_pixel, 1);
  EXPECT_EQ(PixelAt(img, 0, 0), 0u);
  EXPECT_EQ(PixelAt(img, 1, 0), 15u);
  EXPECT_EQ(PixelAt(img, 2, 0), 3u);
  EXPECT_EQ(PixelAt(img, 3, 0), 10u);
  // Entry 15 has red 15 * 16 = 240. Entry 16 lies past the 16 entries given and stays 0.
  EXPECT_EQ(img.layout.palette[15].red, 240);
  EXPECT_EQ(img.layout.palette[15].blue, 2);
  EXPECT_EQ(img.layout.palette[16].red, 0);
  FreeGraphImage(&img);
  // With tRNS the palette expands to colours with alpha.
  s.trns = {0, 128};
  img = Load(s);
  EXPECT_EQ(img.layout.bytes_per_pixel, 4);
  EXPECT_EQ(PixelAt(img, 0, 0), 0x00000102u);
  EXPECT_EQ(PixelAt(img, 1, 0), 0xFFF00102u);
  FreeGraphImage(&img);
}

TEST(PngLoader, GreyDepthsAndAlpha) {
  PngSpec s;
  s.width = 3;
  s.colour_type = PNG_COLOR_TYPE_GRAY;
  s.bit_depth = 1;
  // One bit per pixel: 0xA0 is 1, 0, 1, scaled to 255, 0, 255.
  s.rows = {{0xA0}};
  GraphImage img = Load(s);
  EXPECT_EQ(img.layout.bytes_per_pixel, 1);
  // Grey images carry an identity palette.
  EXPECT_EQ(img.layout.palette[200].green, 200);
  EXPECT_EQ(PixelAt(img, 0, 0), 255u);
  EXPECT_EQ(PixelAt(img, 1, 0), 0u);
  EXPECT_EQ(PixelAt(img, 2, 0), 255u);
  FreeGraphImage(&img);
  s.bit_depth = 2;
  s.rows = {{0x6C}};  // 1, 2, 3
  img = Load(s);
  // Values 1, 2 and 3 out of 3 scale to 85, 170 and 255.
  EXPECT_EQ(PixelAt(img, 0, 0), 85u);
  EXPECT_EQ(PixelAt(img, 2, 0), 255u);
  FreeGraphImage(&img);
  PngSpec ga;
  ga.width = 2;
  ga.colour_type = PNG_COLOR_TYPE_GRAY_ALPHA;
  // Grey with alpha, as the pairs (10, 200) and (20, 100).
  ga.rows = {{10, 200, 20, 100}};
  img = Load(ga);
  EXPECT_EQ(img.layout.bytes_per_pixel, 2);
  // The alpha byte sits in the high byte as spare bits, with no alpha width. Pixel 1 reads 0x6414:
  // alpha 100 above grey 20.
  EXPECT_EQ(img.layout.alpha_width, 0);
  EXPECT_EQ(img.layout.spare_mask, 0xFF00u);
  EXPECT_EQ(PixelAt(img, 1, 0), 0x6414u);
  FreeGraphImage(&img);
  PngSpec keyed;
  keyed.width = 2;
  keyed.colour_type = PNG_COLOR_TYPE_GRAY;
  keyed.use_trns_value = true;
  keyed.trns_value.gray = 7;
  // Grey 7 is the transparent value, so that pixel gets alpha 0 in its high byte and grey 8 gets
  // 0xFF.
  keyed.rows = {{7, 8}};
  img = Load(keyed);
  EXPECT_EQ(img.layout.bytes_per_pixel, 2);
  EXPECT_EQ(PixelAt(img, 0, 0), 0x0007u);
  EXPECT_EQ(PixelAt(img, 1, 0), 0xFF08u);
  FreeGraphImage(&img);
}

TEST(PngLoader, RemainingDepthsTable) {
  struct Case {
    int colour_type, bit_depth;
    Bytes row;  // two pixels as stored
    int bytes_per_pixel;
    uint32_t first, second;
  } cases[] = {
      {PNG_COLOR_TYPE_GRAY, 4, {0x3F}, 1, 0x33, 0xFF},
      {PNG_COLOR_TYPE_GRAY, 16, {0x12, 0x34, 0xAB, 0xCD}, 1, 0x12, 0xAB},
      {PNG_COLOR_TYPE_GRAY_ALPHA, 16, {0x12, 0x34, 0x56, 0x78, 0xAB, 0xCD, 0xEF, 0x01}, 2, 0x5612, 0xEFAB},
      {PNG_COLOR_TYPE_PALETTE, 1, {0x40}, 1, 0, 1},
      {PNG_COLOR_TYPE_PALETTE, 2, {0x70}, 1, 1, 3},
      {PNG_COLOR_TYPE_PALETTE, 8, {2, 1}, 1, 2, 1},
      {PNG_COLOR_TYPE_RGB_ALPHA, 16, {1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8, 0}, 4, 0x04010203, 0x08050607},
  };
  // 4-bit grey 3 and 15, times 17, give 0x33 and 0xFF. 16-bit samples keep their high byte, so
  // grey-alpha 0x1234, 0x5678 becomes 0x56 over 0x12. 1-bit 0x40 unpacks to indexes 0, 1 and 2-bit
  // 0x70 to 1, 3. 16-bit RGBA keeps 1, 2, 3, 4 as 0x04010203.
  for (const Case& c : cases) {
    PngSpec s;
    s.width = 2;
    s.colour_type = c.colour_type;
    s.bit_depth = c.bit_depth;
    if (c.colour_type == PNG_COLOR_TYPE_PALETTE) {
      // At most four entries, or two for 1-bit indexes.
      for (int i = 0; i < 4 && i < (1 << c.bit_depth); ++i) s.palette.push_back(png_color{1, 2, 3});
    }
    s.rows = {c.row};
    GraphImage img = Load(s);
    EXPECT_EQ(img.layout.bytes_per_pixel, c.bytes_per_pixel) << c.colour_type << "/" << c.bit_depth;
    // The pitch is exactly two pixels wide.
    EXPECT_EQ(img.pitch, 2 * c.bytes_per_pixel);
    EXPECT_EQ(PixelAt(img, 0, 0), c.first) << c.colour_type << "/" << c.bit_depth;
    EXPECT_EQ(PixelAt(img, 1, 0), c.second) << c.colour_type << "/" << c.bit_depth;
    FreeGraphImage(&img);
  }
}

TEST(PngLoader, RgbWithTransparentColourGetsAlpha) {
  PngSpec s;
  s.width = 2;
  s.colour_type = PNG_COLOR_TYPE_RGB;
  s.use_trns_value = true;
  s.trns_value.red = 1;
  s.trns_value.green = 2;
  s.trns_value.blue = 3;
  // The first pixel equals the key (1, 2, 3) and becomes transparent. The second differs in blue
  // and stays opaque.
  s.rows = {{1, 2, 3, 1, 2, 4}};
  GraphImage img = Load(s);
  EXPECT_EQ(PixelAt(img, 0, 0), 0x00010203u);
  EXPECT_EQ(PixelAt(img, 1, 0), 0xFF010204u);
  FreeGraphImage(&img);
}

// 13 by 11 is not a multiple of 8, so the Adam7 passes cover uneven pixel counts. The result must
// still match the plain file byte for byte.
TEST(PngLoader, InterlacedEqualsPlain) {
  PngSpec s;
  s.width = 13;
  s.height = 11;
  s.colour_type = PNG_COLOR_TYPE_RGB;
  for (int y = 0; y < 11; ++y) s.rows.push_back(Pattern(13, 3, y));
  GraphImage plain = Load(s);
  s.interlaced = true;
  GraphImage interlaced = Load(s);
  ASSERT_EQ(plain.pitch, interlaced.pitch);
  EXPECT_EQ(Bytes(plain.pixels, plain.pixels + plain.pitch * 11),
            Bytes(interlaced.pixels, interlaced.pixels + interlaced.pitch * 11));
  FreeGraphImage(&plain);
  FreeGraphImage(&interlaced);
}

// A PNG of `text` bytes of tEXt before the image data, its chunk length then set to `claimed`.
Bytes PngWithText(size_t text, uint32_t claimed) {
  PngSpec s;
  s.width = 4;
  s.height = 2;
  for (int y = 0; y < 2; ++y) s.rows.push_back(Pattern(4, 3, y));
  Bytes file = test::WritePng(s);
  // The chunk starts with the claimed length and the type. Then come keyword "K", its terminator,
  // and 'v' bytes up to text data bytes in all.
  Bytes chunk = {static_cast<uint8_t>(claimed >> 24), static_cast<uint8_t>(claimed >> 16),
                 static_cast<uint8_t>(claimed >> 8), static_cast<uint8_t>(claimed), 't', 'E', 'X', 't'};
  chunk.push_back('K');
  chunk.push_back(0);
  chunk.resize(8 + text, 'v');
  // The CRC covers the type and data, so it stays valid and only the length is wrong.
  uint32_t crc = static_cast<uint32_t>(crc32(0, chunk.data() + 4, static_cast<unsigned>(chunk.size() - 4)));
  for (int shift : {24, 16, 8, 0}) chunk.push_back(static_cast<uint8_t>(crc >> shift));
  // 33 is 8 signature bytes plus the 25-byte IHDR chunk (4 length, 4 type, 13 data, 4 CRC).
  file.insert(file.begin() + 33, chunk.begin(), chunk.end());  // after the signature and IHDR
  return file;
}

// The process's peak resident size in kB.
long PeakResidentKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // ru_maxrss is a peak, so the test can only see growth above the highest mark already reached.
  return usage.ru_maxrss;
}

// A flipped length byte makes an ancillary chunk claim up to 2 GB: it must be refused without the library
// allocating (and zeroing) that much first, while a chunk as long as it says still loads.
TEST(PngLoader, AChunkLongerThanTheFileIsRefusedWithoutItsAllocation) {
  const int blocks = GetTrackedMemoryBlockCount();
  struct Case {
    uint32_t claimed;
    int result;
  };
  // Only the true length 12 loads. Every other claim is more than the bytes that remain, including
  // 200.
  const Case cases[] = {{12, 0}, {0x4000000C, -1}, {0x7FFFFFF0, -1}, {0x0100000C, -1}, {200, -1}};
  const long peak_before = PeakResidentKb();
  for (const Case& c : cases) {
    GraphImage img{};
    EXPECT_EQ(test::DecodeBytes(DecodePngImage, PngWithText(12, c.claimed), &img), c.result) << c.claimed;
    if (c.result == 0) {
      EXPECT_EQ(img.width, 4);
      // Pattern pixel (1, 1) is 37 + 11 = 48, 48 + 80 = 128 and 128 + 80 = 208.
      EXPECT_EQ(PixelAt(img, 1, 1), 0x30u << 16 | 0x80u << 8 | 0xD0u);
      FreeGraphImage(&img);
    }
  }
  // 64 MB of growth is far below the roughly 1 GB claimed by 0x4000000C, so allocating the larger
  // claims would fail this.
  EXPECT_LT(PeakResidentKb() - peak_before, 64 * 1024);
  EXPECT_EQ(GetTrackedMemoryBlockCount(), blocks);
}

TEST(PngLoader, TruncatedAndForeignStreamsAreRefused) {
  int blocks = GetTrackedMemoryBlockCount();
  PngSpec s;
  s.width = 8;
  s.height = 8;
  s.colour_type = PNG_COLOR_TYPE_RGB;
  for (int y = 0; y < 8; ++y) s.rows.push_back(Pattern(8, 3, y));
  Bytes file = test::WritePng(s);
  GraphImage img{};
  // Cuts at nothing, inside the signature, inside IHDR, inside the image data, and 13 bytes short.
  // The last drops the 12-byte IEND and one CRC byte before it.
  for (size_t cut : {size_t{0}, size_t{7}, size_t{30}, file.size() / 2, file.size() - 13}) {
    EXPECT_EQ(test::DecodeBytes(DecodePngImage, Bytes(file.begin(), file.begin() + cut), &img), -1) << cut;
  }
  // A BMP signature is refused.
  EXPECT_EQ(test::DecodeBytes(DecodePngImage, Bytes{'B', 'M', 0, 0, 0, 0, 0, 0}, &img), -1);
  // Refused streams leave no tracked blocks.
  EXPECT_EQ(GetTrackedMemoryBlockCount(), blocks);
}

}  // namespace
}  // namespace tervalo
