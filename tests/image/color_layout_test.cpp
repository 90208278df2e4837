// color_layout_test.cpp -- layout makers, and colours to pixel codes and back.
#include <gtest/gtest.h>

#include <array>

#include "engine/image/color_layout.h"
#include "tests/image/image_fixtures.h"

namespace tervalo {
namespace {

using test::LayoutFromMasks;

// What SplitPixelCode gives for all four channels, as {red, green, blue, alpha}.
std::array<int, 4> Split(const ColorLayout& layout, uint32_t code) {
  // Each channel starts at -1, so an output that SplitPixelCode leaves unwritten shows as -1.
  std::array<int, 4> c{-1, -1, -1, -1};
  SplitPixelCode(&layout, code, &c[0], &c[1], &c[2], &c[3]);
  return c;
}

TEST(ColorLayout, FixedMakersWriteTheirFields) {
  ColorLayout l{};
  MakeArgb8ColorLayout(&l);
  EXPECT_EQ(l.bits_per_pixel, 32);
  EXPECT_EQ(l.bytes_per_pixel, 4);
  EXPECT_EQ(l.alpha_mask, 0xFF000000u);
  EXPECT_EQ(l.alpha_lowest_bit, 24);
  EXPECT_EQ(l.spare_mask, 0u);

  // XRGB keeps 32 bits, but the top byte moves from alpha to the spare mask.
  MakeXrgb8ColorLayout(&l);
  EXPECT_EQ(l.alpha_width, 0);
  EXPECT_EQ(l.spare_mask, 0xFF000000u);
  EXPECT_EQ(l.spare_lowest_bit, 24);
  EXPECT_EQ(l.spare_width, 8);

  MakeRgb24ColorLayout(&l);
  EXPECT_EQ(l.bits_per_pixel, 24);
  EXPECT_EQ(l.bytes_per_pixel, 3);
  EXPECT_EQ(l.spare_mask, 0u);

  MakeGrayColorLayout(&l);
  EXPECT_EQ(l.bytes_per_pixel, 1);
  EXPECT_EQ(l.spare_mask, 0xFF000000u);
  // The gray palette maps index i to gray level i.
  EXPECT_EQ(l.palette[200].red, 200);
  EXPECT_EQ(l.palette[200].blue, 200);
  EXPECT_EQ(l.palette[200].reserved, 0);
}

TEST(ColorLayout, FromMasksDerivesWidthsAndSpareMask) {
  // 0x7C00 covers bits 10 to 14, 0x3E0 bits 5 to 9 and 0x1F bits 0 to 4. Bit 15 is left over as
  // the spare mask.
  ColorLayout l = LayoutFromMasks(16, 0x7C00, 0x3E0, 0x1F, 0);
  EXPECT_EQ(l.red_width, 5);
  EXPECT_EQ(l.green_width, 5);
  EXPECT_EQ(l.blue_width, 5);
  EXPECT_EQ(l.alpha_width, 0);
  EXPECT_EQ(l.red_lowest_bit, 10);
  EXPECT_EQ(l.green_lowest_bit, 5);
  EXPECT_EQ(l.blue_lowest_bit, 0);
  EXPECT_EQ(l.spare_mask, 0x8000u);
  EXPECT_EQ(l.spare_lowest_bit, 15);
  EXPECT_EQ(l.spare_width, 1);
  // 24 bits of colour in a 32-bit pixel leave the top byte spare.
  EXPECT_EQ(LayoutFromMasks(32, 0xFF0000, 0xFF00, 0xFF, 0).spare_mask, 0xFF000000u);
  // Only the lowest run of a split mask counts.
  ColorLayout split = LayoutFromMasks(16, 0xF00F, 0, 0, 0);
  EXPECT_EQ(split.red_lowest_bit, 0);
  EXPECT_EQ(split.red_width, 4);
  // A 32-bit-wide channel.
  ColorLayout wide = LayoutFromMasks(32, 0xFFFFFFFF, 0, 0, 0);
  EXPECT_EQ(wide.red_width, 32);
}

TEST(ColorLayout, UpdateSpareMask) {
  ColorLayout l{};
  MakePaletteColorLayout(&l);
  EXPECT_EQ(UpdateColorLayoutSpareMask(&l), &l);
  EXPECT_EQ(l.spare_mask, 0u);  // 8 + 8 + 8 != 8: the masks cover the 8 bits
  ColorLayout x = LayoutFromMasks(16, 0x7C00, 0x3E0, 0x1F, 0);
  // With alpha at bit 15 the four masks cover all 16 bits, so the update leaves no spare bits.
  x.alpha_mask = 0x8000;
  x.alpha_width = 1;
  UpdateColorLayoutSpareMask(&x);
  EXPECT_EQ(x.spare_mask, 0u);
}

TEST(ColorLayout, ComposeNearestPaletteIndexLowestWinsTie) {
  ColorLayout l{};
  MakePaletteColorLayout(&l);
  // Every entry is white except two equal dark entries at 3 and 9. Both are nearest to 12, 12, 12,
  // and the lower index wins.
  for (auto& e : l.palette) e = PaletteEntry{255, 255, 255, 0};
  l.palette[3] = PaletteEntry{10, 10, 10, 0};
  l.palette[9] = PaletteEntry{10, 10, 10, 0};
  EXPECT_EQ(ComposePixelCode(&l, 12, 12, 12, 0), 3u);
  ColorLayout zero{};
  MakePaletteColorLayout(&zero);
  // With an all-zero palette every entry is equally near, so index 0 comes back, whatever the
  // alpha.
  EXPECT_EQ(ComposePixelCode(&zero, 200, 100, 50, 0), 0u);
  EXPECT_EQ(ComposePixelCode(&zero, 0, 0, 0, 255), 0u);
}

TEST(ColorLayout, ComposeCodes) {
  ColorLayout argb{}, xrgb{};
  MakeArgb8ColorLayout(&argb);
  MakeXrgb8ColorLayout(&xrgb);
  ColorLayout rgb565 = LayoutFromMasks(16, 0xF800, 0x7E0, 0x1F, 0);
  // The alpha argument is 0, yet the spare byte comes out 0xFF.
  EXPECT_EQ(ComposePixelCode(&xrgb, 0x12, 0x34, 0x56, 0), 0xFF123456u);
  EXPECT_EQ(ComposePixelCode(&argb, 0x12, 0x34, 0x56, 128), 0x80123456u);
  EXPECT_EQ(ComposePixelCode(&rgb565, 255, 255, 255, 0), 0xFFFFu);
  EXPECT_EQ(ComposePixelCode(&rgb565, 0x80, 0x40, 0x08, 0), ComposePixelCode(&rgb565, 0x80, 0x40, 0x08, 255));
  // 0x80 >> 3 is red 16, 0x40 >> 2 is green 16 and 0x08 >> 3 is blue 1.
  EXPECT_EQ(ComposePixelCode(&rgb565, 0x80, 0x40, 0x08, 0), (0x80u >> 3) << 11 | (0x40u >> 2) << 5 | 1u);
  // Channels wider than 8 bits take the byte at their top.
  ColorLayout ten = LayoutFromMasks(32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000);
  // Red 255 becomes 0x3FC, blue 1 becomes 4, and alpha 255 fills its 2-bit field as 3.
  EXPECT_EQ(ComposePixelCode(&ten, 255, 0, 1, 255), 0xC0000000u | (0x3FCu << 20) | 4u);
}

TEST(ColorLayout, SplitCodes) {
  ColorLayout xrgb{};
  MakeXrgb8ColorLayout(&xrgb);
  EXPECT_EQ(Split(xrgb, 0xFF102030), (std::array<int, 4>{0x10, 0x20, 0x30, 0}));
  // 0xF8F0 splits into alpha F, red 8, green F and blue 0. 4-bit 8 gives 8 * 17 = 136.
  EXPECT_EQ(Split(LayoutFromMasks(16, 0xF00, 0xF0, 0xF, 0xF000), 0xF8F0), (std::array<int, 4>{136, 255, 0, 255}));
  // Null outputs are skipped.
  int r = -1, g = -1, a = -1;
  ColorLayout rgb555 = LayoutFromMasks(16, 0x7C00, 0x3E0, 0x1F, 0);
  SplitPixelCode(&rgb555, (31u << 10) | (16u << 5), &r, &g, nullptr, nullptr);
  EXPECT_EQ(r, 255);
  // Red 31 of 31 gives 255; green 16 of 31 gives 131.
  EXPECT_EQ(g, 131);
  // All four masks cover the same 16 bits, so 0xFFFF reads as 255 in both red and alpha.
  ColorLayout mono16 = LayoutFromMasks(16, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF);
  SplitPixelCode(&mono16, 0xFFFF, &r, nullptr, nullptr, &a);
  EXPECT_EQ(r, 255);
  EXPECT_EQ(a, 255);
}

}  // namespace
}  // namespace tervalo
