// convert_pixels_test.cpp -- ConvertPixelRect's paths: which one runs shows in the results.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/image/color_layout.h"
#include "engine/image/convert_pixels.h"
#include "tests/image/image_fixtures.h"

namespace tervalo {
namespace {

using test::LayoutFromMasks;
const ColorLayout kR5G6B5 = LayoutFromMasks(16, 0xF800, 0x7E0, 0x1F, 0);
const ColorLayout kX1R5G5B5 = LayoutFromMasks(16, 0x7C00, 0x3E0, 0x1F, 0);
const ColorLayout kA1R5G5B5 = LayoutFromMasks(16, 0x7C00, 0x3E0, 0x1F, 0x8000);
const ColorLayout kR8G8B8 = LayoutFromMasks(24, 0xFF0000, 0xFF00, 0xFF, 0);
const ColorLayout kX8R8G8B8 = LayoutFromMasks(32, 0xFF0000, 0xFF00, 0xFF, 0);
const ColorLayout kA8R8G8B8 = LayoutFromMasks(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);

struct Options {
  int mirror = 0, key_flag = 0, dither = 0, clear = 0, alpha_from_red = 0, skip = 0, remap = 0;
  uint32_t key = 0;
};

// The colour key turned on, set to the given colour.
Options KeyedOn(uint32_t colour) {
  Options o;
  o.key_flag = 1;
  o.key = colour;
  return o;
}

// Converts one row of pixels given as integers and returns the destination's pixels as integers.
std::vector<uint32_t> ConvertRow(const ColorLayout& dl, const ColorLayout& sl, const std::vector<uint32_t>& pixels,
                                 const Options& o = {}, int* result = nullptr,
                                 const ColorLayout* al = nullptr, const std::vector<uint32_t>* alpha = nullptr,
                                 uint32_t fill = 0) {
  int n = static_cast<int>(pixels.size());
  std::vector<uint8_t> src(n * 4 + 4), dst(n * 4 + 4), apix(n * 4 + 4);
  for (int i = 0; i < n; ++i) std::memcpy(&src[i * sl.bytes_per_pixel], &pixels[i], sl.bytes_per_pixel);
  if (alpha) {
    for (int i = 0; i < n; ++i) std::memcpy(&apix[i * al->bytes_per_pixel], &(*alpha)[i], al->bytes_per_pixel);
  }
  for (int i = 0; i < n; ++i) std::memcpy(&dst[i * dl.bytes_per_pixel], &fill, dl.bytes_per_pixel);
  RECT rect = {0, 0, n, 1};
  int r = ConvertPixelRect(dst.data(), n * 4, &dl, src.data(), n * 4, &sl, alpha ? apix.data() : nullptr, n * 4, al,
                           0, 0, &rect, o.mirror, o.key_flag, o.key, o.dither, o.clear, o.alpha_from_red, o.skip,
                           o.remap);
  if (result) *result = r;
  std::vector<uint32_t> out(n, 0);
  for (int i = 0; i < n; ++i) std::memcpy(&out[i], &dst[i * dl.bytes_per_pixel], dl.bytes_per_pixel);
  return out;
}

uint32_t One(const ColorLayout& dl, const ColorLayout& sl, uint32_t pixel, const Options& o = {}) {
  return ConvertRow(dl, sl, {pixel}, o)[0];
}

ColorLayout PaletteWith(std::initializer_list<uint32_t> entries) {
  ColorLayout l{};
  MakePaletteColorLayout(&l);
  int i = 0;
  for (uint32_t e : entries) std::memcpy(&l.palette[i++], &e, 4);
  return l;
}

TEST(ConvertPixelRect, EmptyRectangleIsRefused) {
  uint8_t src[4] = {1, 2, 3, 4}, dst[4] = {9, 9, 9, 9};
  RECT empty = {1, 0, 1, 1};
  EXPECT_EQ(ConvertPixelRect(dst, 4, &kX8R8G8B8, src, 4, &kX8R8G8B8, nullptr, 0, nullptr, 0, 0, &empty, 0, 0, 0, 0,
                             0, 0, 0, 0),
            -1);
  EXPECT_EQ(dst[0], 9);
}

TEST(ConvertPixelRect, DedicatedConversions) {
  ColorLayout white_palette = PaletteWith({0x00FFFFFF});
  struct Case {
    const ColorLayout* dl;
    const ColorLayout* sl;
    uint32_t in, out;
  } cases[] = {
      {&kR5G6B5, &kR8G8B8, 0xFFFFFF, 0xFFFF},
      {&kX1R5G5B5, &kR8G8B8, 0xFFFFFF, 0xFFFF},
      {&kX1R5G5B5, &kR8G8B8, 0x000000, 0x8000},
      {&kX8R8G8B8, &white_palette, 0, 0xFFFFFFFF},
      {&kR5G6B5, &white_palette, 0, 0xFFFF},
      {&kX8R8G8B8, &kR5G6B5, 0xFFFF, 0x00F8FCF8},  // plain shifts, fourth byte 0
      {&kR8G8B8, &kR5G6B5, 0xFFFF, 0xF8FCF8},
      {&kR5G6B5, &kX1R5G5B5, 0x7FFF, 0xFFFF},
      {&kX1R5G5B5, &kR5G6B5, 0xFFFF, 0x7FFF},
      {&kR5G6B5, &kX1R5G5B5, (1 << 5) | 1, (3 << 5) | 1},  // green's new low bit repeats its old one
      {&kR5G6B5, &kX8R8G8B8, 0x00F8FCF8, 0xFFFF},
      {&kA8R8G8B8, &kR8G8B8, 0x123456, 0xFF123456},  // any 32-bit destination with these colour masks
      {&kR5G6B5, &kA8R8G8B8, 0x80FFFFFF, 0xFFFF},     // general path: alpha dropped
  };
  for (const Case& c : cases) EXPECT_EQ(One(*c.dl, *c.sl, c.in), c.out) << std::hex << c.in << " -> " << c.out;
}

TEST(ConvertPixelRect, GeneralPathScalesWhereDedicatedShifts) {
  // R5G6B5 white into A8R8G8B8 without a key has no dedicated row: widened to 255, full alpha.
  EXPECT_EQ(One(kA8R8G8B8, kR5G6B5, 0xFFFF), 0xFFFFFFFFu);
  EXPECT_EQ(One(kA8R8G8B8, kR5G6B5, 16u << 11), 0xFF830000u);  // 5-bit 16 -> 131
  // An XRGB source into ARGB gets full alpha (same colour format, general path).
  EXPECT_EQ(One(kA8R8G8B8, kX8R8G8B8, 0x00123456), 0xFF123456u);
  // Mirroring leaves the dedicated loops: the general path scales.
  Options mirror;
  mirror.mirror = 1;
  EXPECT_EQ(One(kX8R8G8B8, kR5G6B5, 0xFFFF, mirror), 0xFFFFFFFFu);
}

TEST(ConvertPixelRect, KeyToAlphaDedicated) {
  Options key = KeyedOn(0x102030);
  EXPECT_EQ(One(kA8R8G8B8, kR8G8B8, 0x102030, key), 0x00102030u);
  EXPECT_EQ(One(kA8R8G8B8, kR8G8B8, 0x102031, key), 0xFF102031u);
  EXPECT_EQ(One(kA1R5G5B5, kR8G8B8, 0x102030, key), (2u << 10) | (4u << 5) | 6u);
  EXPECT_EQ(One(kA1R5G5B5, kR8G8B8, 0xFFFFFF, key), 0xFFFFu);
  // R5G6B5 sources compare in 5-5-5: green's lowest bit does not count.
  key.key = 0x000000;
  EXPECT_EQ(One(kA1R5G5B5, kR5G6B5, 0x0020, key), 0x0000u);
  EXPECT_EQ(One(kA8R8G8B8, kR5G6B5, 0x0020, key), 0x00000400u);
  EXPECT_EQ(One(kA8R8G8B8, kR5G6B5, 0x0040, key), 0xFF000800u);
  ColorLayout pal = PaletteWith({0x00FF00FF, 0x00000001});
  key.key = 0xFF00FF;
  EXPECT_EQ(ConvertRow(kA8R8G8B8, pal, {0, 1}, key), (std::vector<uint32_t>{0x00FF00FF, 0xFF000001}));
  EXPECT_EQ(ConvertRow(kA1R5G5B5, pal, {0, 1}, key), (std::vector<uint32_t>{0x7C1F, 0x8000}));
}

TEST(ConvertPixelRect, KeyToAlphaInSameColourFormat) {
  Options key = KeyedOn(0x102030);
  // X8R8G8B8 -> A8R8G8B8: the 4-byte pixel is ORed with the bits outside the colour masks first.
  EXPECT_EQ(One(kA8R8G8B8, kX8R8G8B8, 0x00102030, key), 0x00102030u);
  EXPECT_EQ(One(kA8R8G8B8, kX8R8G8B8, 0x00102031, key), 0xFF102031u);
}

TEST(ConvertPixelRect, MirrorAndSkip) {
  Options mirror;
  mirror.mirror = 1;
  EXPECT_EQ(ConvertRow(kX8R8G8B8, kX8R8G8B8, {1, 2, 3}, mirror), (std::vector<uint32_t>{3, 2, 1}));
  EXPECT_EQ(ConvertRow(kR8G8B8, kR8G8B8, {1, 2, 3}, mirror), (std::vector<uint32_t>{3, 2, 1}));
  ColorLayout pal = PaletteWith({0, 0x101010, 0x202020});
  EXPECT_EQ(ConvertRow(pal, pal, {0, 1, 2}, mirror), (std::vector<uint32_t>{0, 1, 2}));  // indices never mirror
  Options skip;
  skip.skip = 1;
  skip.key = 0xFF000002;  // cut to 16 bits: 2
  EXPECT_EQ(ConvertRow(kR5G6B5, kR5G6B5, {1, 2, 3}, skip, nullptr, nullptr, nullptr, 0x7777),
            (std::vector<uint32_t>{1, 0x7777, 3}));
  // Skip in the general path compares the raw source pixel.
  skip.key = 2;
  EXPECT_EQ(ConvertRow(kX8R8G8B8, kR5G6B5, {1, 2}, skip, nullptr, nullptr, nullptr, 0x7777),
            (std::vector<uint32_t>{0xFF000008, 0x7777}));  // spare bits set
}

TEST(ConvertPixelRect, PaletteDestinations) {
  ColorLayout pal = PaletteWith({0x000000, 0x0000FF, 0xFFFFFF});
  int result = 0;
  EXPECT_EQ(ConvertRow(pal, pal, {2, 17, 0}, {}, &result), (std::vector<uint32_t>{2, 17, 0}));
  EXPECT_EQ(result, 17);
  ConvertRow(pal, pal, {0, 0}, {}, &result);
  EXPECT_EQ(result, 0);
  // Colours to nearest indices; 5-6-5 channels are brought to 8 bits first.
  EXPECT_EQ(ConvertRow(pal, kR8G8B8, {0xF0F0F0, 0x0000F0, 0x101010}), (std::vector<uint32_t>{2, 1, 0}));
  EXPECT_EQ(ConvertRow(pal, kR5G6B5, {0xFFFF, 0x001F}), (std::vector<uint32_t>{2, 1}));
  // Remap between different palettes by nearest colour.
  ColorLayout other = PaletteWith({0xFFFFFF, 0x000000, 0x0000FF});
  Options remap;
  remap.remap = 1;
  EXPECT_EQ(ConvertRow(other, pal, {0, 1, 2}, remap, &result), (std::vector<uint32_t>{1, 2, 0}));
  EXPECT_EQ(result, 0);
}

TEST(ConvertPixelRect, SourceRectangleOffset) {
  ColorLayout pal = PaletteWith({0x000000, 0xFFFFFF});
  uint8_t src[3 * 8] = {};
  src[5 * 3] = src[5 * 3 + 1] = src[5 * 3 + 2] = 0xFF;  // column 5 is white
  uint8_t dst[2] = {7, 7};
  RECT rect = {5, 0, 6, 1};
  ConvertPixelRect(dst, 2, &pal, src, 24, &kR8G8B8, nullptr, 0, nullptr, 1, 0, &rect, 0, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(dst[0], 7);
  EXPECT_EQ(dst[1], 1);
}

TEST(ConvertPixelRect, AlphaFromImageAndFromRed) {
  std::vector<uint32_t> alpha = {31u << 10, 0};
  EXPECT_EQ(ConvertRow(kA8R8G8B8, kX8R8G8B8, {0x123456, 0x123456}, {}, nullptr, &kX1R5G5B5, &alpha),
            (std::vector<uint32_t>{0xFF123456, 0x00123456}));
  // An alpha image is ignored when the source has alpha of its own.
  EXPECT_EQ(ConvertRow(kA8R8G8B8, kA8R8G8B8, {0x40123456}, {}, nullptr, &kX1R5G5B5, &alpha)[0], 0x40123456u);
  // Single-channel destination fed with clear-colour and alpha-from-red: the red value as stored.
  ColorLayout mono8 = LayoutFromMasks(8, 0xFF, 0xFF, 0xFF, 0xFF);
  Options mono;
  mono.clear = 1;
  mono.alpha_from_red = 1;
  EXPECT_EQ(ConvertRow(mono8, kX8R8G8B8, {0x00AB1234}, mono)[0], 0xABu);
}

TEST(ConvertPixelRect, TransparentToAlphaInGeneralPath) {
  Options key = KeyedOn(0xFF0000);
  ColorLayout argb4444 = LayoutFromMasks(16, 0xF00, 0xF0, 0xF, 0xF000);
  // R5G6B5 -> A4R4G4B4 has no dedicated row: the key is compared in the source's format.
  EXPECT_EQ(ConvertRow(argb4444, kR5G6B5, {0xF800, 0xF801}, key), (std::vector<uint32_t>{0x0F00, 0xFF00}));
}

TEST(ConvertPixelRect, DitherModesOnlyTouchNarrowedChannels) {
  Options ordered;
  ordered.dither = 1;
  // 8-bit 0x07 narrowed to 5 bits drops 7; the matrix entry at (0, 0) is 0, scaled 0: one step up.
  EXPECT_EQ(One(kR5G6B5, kX8R8G8B8, 0x070000, ordered), 1u << 11);
  EXPECT_EQ(One(kR5G6B5, kX8R8G8B8, 0xFF0000, ordered), 0xF800u);  // clamped to the field
  Options carry;
  carry.dither = 2;
  // Red 4 drops 4 of 8 per pixel: the second pixel's carry overflows.
  EXPECT_EQ(ConvertRow(kR5G6B5, kX8R8G8B8, {0x040000, 0x040000}, carry), (std::vector<uint32_t>{0, 1u << 11}));
}

}  // namespace
}  // namespace tervalo

namespace tervalo {
namespace {

// One pixel through the dedicated loop, and through the general path (a mirrored 1-pixel row, which leaves
// the pixel where it is but rules the dedicated loops out).
struct PathPair {
  uint32_t dedicated, general;
};

PathPair BothPaths(const ColorLayout& dl, const ColorLayout& sl, uint32_t pixel, uint32_t key, int key_flag) {
  Options plain;
  plain.key_flag = key_flag;
  plain.key = key;
  Options mirrored = plain;
  mirrored.mirror = 1;
  return {One(dl, sl, pixel, plain), One(dl, sl, pixel, mirrored)};
}

TEST(ConvertPixelRect, DedicatedAgreesWithGeneralWhereItNarrows) {
  ColorLayout pal = PaletteWith({0x00123456, 0x00FFFFFF, 0x00000000, 0x00F00F0F});
  const uint32_t rgb_samples[] = {0x000000, 0xFFFFFF, 0x123456, 0x89ABCD, 0xF00F0F, 0x070307};
  struct Row {
    const char* name;
    const ColorLayout* dl;
    const ColorLayout* sl;
    int key_flag;
  } agreeing[] = {
      {"R8G8B8 to R5G6B5", &kR5G6B5, &kR8G8B8, 0},     {"R8G8B8 to X1R5G5B5", &kX1R5G5B5, &kR8G8B8, 0},
      {"R8G8B8 to X8R8G8B8", &kX8R8G8B8, &kR8G8B8, 0}, {"R8G8B8 to A8R8G8B8", &kA8R8G8B8, &kR8G8B8, 0},
      {"X8R8G8B8 to R5G6B5", &kR5G6B5, &kX8R8G8B8, 0}, {"palette to R5G6B5", &kR5G6B5, &pal, 0},
      {"palette to X1R5G5B5", &kX1R5G5B5, &pal, 0},    {"palette to X8R8G8B8", &kX8R8G8B8, &pal, 0},
      {"R8G8B8 keyed to A8R8G8B8", &kA8R8G8B8, &kR8G8B8, 1},
      {"R8G8B8 keyed to A1R5G5B5", &kA1R5G5B5, &kR8G8B8, 1},
      {"palette keyed to A8R8G8B8", &kA8R8G8B8, &pal, 1},
  };
  for (const Row& row : agreeing) {
    for (uint32_t sample : rgb_samples) {
      uint32_t pixel = row.sl->bytes_per_pixel == 1 ? sample % 4 : sample;
      PathPair p = BothPaths(*row.dl, *row.sl, pixel, 0x123456, row.key_flag);
      EXPECT_EQ(p.dedicated, p.general) << row.name << " " << std::hex << pixel;
    }
  }
}

TEST(ConvertPixelRect, DedicatedDiffersWhereItShifts) {
  // Widening by plain shifts leaves the low bits empty; the general path scales.
  PathPair widen = BothPaths(kX8R8G8B8, kR5G6B5, 0xFFFF, 0, 0);
  EXPECT_EQ(widen.dedicated, 0x00F8FCF8u);
  EXPECT_EQ(widen.general, 0xFFFFFFFFu);
  PathPair to24 = BothPaths(kR8G8B8, kR5G6B5, 0xFFFF, 0, 0);
  EXPECT_EQ(to24.dedicated, 0xF8FCF8u);
  EXPECT_EQ(to24.general, 0xFFFFFFu);
  // 5-bit green 1 becomes 6-bit 3 by repeating its low bit; scaled it is 2.
  PathPair green = BothPaths(kR5G6B5, kX1R5G5B5, 1u << 5, 0, 0);
  EXPECT_EQ(green.dedicated, 3u << 5);
  EXPECT_EQ(green.general, 2u << 5);
  // 5-6-5 to 5-5-5 clears bit 15 in the dedicated loop; the general path sets the spare bit.
  PathPair spare = BothPaths(kX1R5G5B5, kR5G6B5, 0xFFFF, 0, 0);
  EXPECT_EQ(spare.dedicated, 0x7FFFu);
  EXPECT_EQ(spare.general, 0xFFFFu);
  // A 5-6-5 key compares in 5-5-5 in the dedicated loop: green's lowest bit does not count there.
  PathPair key = BothPaths(kA1R5G5B5, kR5G6B5, 0x0020, 0x000000, 1);
  EXPECT_EQ(key.dedicated & 0x8000, 0u);
  EXPECT_EQ(key.general & 0x8000, 0x8000u);
}

}  // namespace
}  // namespace tervalo
