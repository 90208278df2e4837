// tga_loader_test.cpp -- TGA files: row and column orders, colour maps, run-length packets, refusals.
#include <gtest/gtest.h>

#include "engine/core/tracked_memory.h"
#include "engine/image/image_loader.h"
#include "tests/image/image_fixtures.h"

namespace tervalo {
namespace {

using test::Bytes;
using test::PixelAt;
using test::TgaSpec;

// Writes the spec out as TGA bytes and decodes them; 0 means the image loaded, -1 that it was
// refused.
int Load(const TgaSpec& spec, GraphImage* img) { return test::DecodeBytes(DecodeTgaImage, test::WriteTga(spec), img); }

// Reads pixels top row first, left to right, so expectations are listed in display order.
std::vector<uint32_t> All(const GraphImage& img) {
  std::vector<uint32_t> out;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) out.push_back(PixelAt(img, x, y));
  return out;
}

// A 24-bit image has three little-endian bytes per pixel, so bytes 1, 0, 0 hold the value 1.
TgaSpec TwoByTwo(int descriptor) {
  TgaSpec s;
  s.width = s.height = 2;
  s.descriptor = descriptor;
  s.data = {1, 0, 0, 2, 0, 0, 3, 0, 0, 4, 0, 0};  // stored pixels 1, 2 / 3, 4
  return s;
}

TEST(TgaLoader, RowAndColumnOrders) {
  struct Case {
    int descriptor;
    std::vector<uint32_t> expected;
  } cases[] = {
      {0x00, {3, 4, 1, 2}},
      {0x20, {1, 2, 3, 4}},
      {0x30, {2, 1, 4, 3}},
      {0x10, {4, 3, 2, 1}},
  };
  // Descriptor bit 0x20 puts the first stored row at the top and bit 0x10 stores each row right to
  // left; with neither, the stored row 1, 2 ends up at the bottom.
  for (const Case& c : cases) {
    GraphImage img{};
    ASSERT_EQ(Load(TwoByTwo(c.descriptor), &img), 0);
    EXPECT_EQ(All(img), c.expected) << c.descriptor;
    // Two pixels of three bytes make 6 bytes a row, with no padding.
    EXPECT_EQ(img.pitch, 6);
    EXPECT_EQ(img.layout.bits_per_pixel, 24);
    FreeGraphImage(&img);
  }
}

TEST(TgaLoader, IdFieldAndSixteenBitPixels) {
  TgaSpec s;
  // The five ID bytes that follow the header are skipped, so pixel data still start at (0, 0).
  s.id_length = 5;
  s.depth = 16;
  s.data = {0x00, 0x80};
  GraphImage img{};
  ASSERT_EQ(Load(s, &img), 0);
  EXPECT_EQ(PixelAt(img, 0, 0), 0x8000u);
  EXPECT_EQ(img.layout.alpha_width, 0);
  // Bytes 0x00, 0x80 give 0x8000; its top bit is reported as a spare bit, not alpha, with red in
  // bits 10 to 14.
  EXPECT_EQ(img.layout.spare_mask, 0x8000u);
  EXPECT_EQ(img.layout.red_mask, 0x7C00u);
  FreeGraphImage(&img);
}

TEST(TgaLoader, ColourMapWithFirstEntry) {
  TgaSpec s;
  s.type = 1;
  s.map_type = 1;
  s.map_first = 10;
  s.map_length = 2;
  s.map_entry_bits = 24;
  s.depth = 8;
  s.width = 3;
  s.colour_map = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
  // Indices count from map_first, so 10 and 11 pick the two entries; index 3 lies below them yet
  // decodes to 0 rather than failing the load.
  s.data = {10, 11, 3};
  GraphImage img{};
  ASSERT_EQ(Load(s, &img), 0);
  EXPECT_EQ(All(img), (std::vector<uint32_t>{0x332211, 0x665544, 0}));
  FreeGraphImage(&img);
  s.map_first = 255;  // past the working map
  EXPECT_EQ(Load(s, &img), -1);
}

TEST(TgaLoader, RunLengthPackets) {
  TgaSpec s;
  s.type = 10;
  s.depth = 32;
  s.width = 6;
  // 0x83 is a run packet, its value repeated 3 + 1 = 4 times; 0x01 is a raw packet of 1 + 1 = 2
  // values, six pixels in all for a width of 6.
  s.data = {0x83, 1, 2, 3, 4, 0x01, 5, 6, 7, 8, 9, 10, 11, 12};
  GraphImage img{};
  ASSERT_EQ(Load(s, &img), 0);
  EXPECT_EQ(All(img), (std::vector<uint32_t>{0x04030201, 0x04030201, 0x04030201, 0x04030201, 0x08070605,
                                             0x0C0B0A09}));
  // A 32-bit depth puts alpha in the top byte.
  EXPECT_EQ(img.layout.alpha_mask, 0xFF000000u);
  FreeGraphImage(&img);
  // Packets may cross rows; the footer marks where the data end.
  TgaSpec m;
  m.type = 9;
  m.map_type = 1;
  m.map_length = 2;
  m.map_entry_bits = 16;
  m.width = 2;
  m.height = 2;
  m.colour_map = {0x34, 0x12, 0x78, 0x56};
  // A run of one index-0 pixel, then a run of three index-1 pixels that carries on into the second
  // row.
  m.data = {0x80, 0, 0x82, 1};
  m.footer = true;
  ASSERT_EQ(Load(m, &img), 0);
  EXPECT_EQ(All(img), (std::vector<uint32_t>{0x1234, 0x5678, 0x5678, 0x5678}));
  FreeGraphImage(&img);
  // An extension offset that is not 0 means no footer: the data run to the end, which decodes the same.
  m.extension_offset = 1;
  ASSERT_EQ(Load(m, &img), 0);
  FreeGraphImage(&img);
}

TEST(TgaLoader, BadFilesAreRefused) {
  // The tracked block count is taken first so the end can show that no refused load leaves a block
  // behind.
  int blocks = GetTrackedMemoryBlockCount();
  GraphImage img{};
  auto refused = [&](TgaSpec s) { EXPECT_EQ(Load(s, &img), -1) << s.type << " " << s.width; };
  TgaSpec grey = TwoByTwo(0x20);
  // Types 3 and 11 are refused even with otherwise valid 2 by 2 data.
  grey.type = 3;
  refused(grey);
  grey.type = 11;
  refused(grey);
  TgaSpec depth8 = TwoByTwo(0x20);
  depth8.depth = 8;
  refused(depth8);
  TgaSpec wide = TwoByTwo(0x20);
  // A width of 8193 is refused outright.
  wide.width = 8193;
  refused(wide);
  TgaSpec origin = TwoByTwo(0x20);
  origin.x_origin = 1;
  refused(origin);
  TgaSpec empty = TwoByTwo(0x20);
  empty.width = 0;
  refused(empty);
  TgaSpec runaway;
  runaway.type = 10;
  runaway.width = 2;
  runaway.data = {0x85, 1, 2, 3};  // six pixels for two
  refused(runaway);
  runaway.data = {0x80, 1, 2};  // the value is cut short
  refused(runaway);
  TgaSpec no_packets;
  no_packets.type = 10;
  no_packets.footer = true;  // the packet data would be zero bytes long
  refused(no_packets);
  TgaSpec big;
  big.width = 8192;
  big.height = 8192;
  big.data = {1, 2, 3};
  refused(big);
  EXPECT_EQ(GetTrackedMemoryBlockCount(), blocks);
}

}  // namespace
}  // namespace tervalo
