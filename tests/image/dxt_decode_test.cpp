// dxt_decode_test.cpp -- expansion of DXT1..DXT5 blocks into ARGB8888 pixels.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/tracked_memory.h"
#include "engine/image/graph_image.h"

namespace tervalo {
namespace {

// A block-compressed image holding the given block bytes, expanded; returns its pixels.
std::vector<uint32_t> Expand(int kind, int width, int height, const std::vector<uint8_t>& blocks) {
  GraphImage img{};
  MakeArgb8ColorLayout(&img.layout);
  img.layout.block_compression = kind;
  img.layout.bits_per_pixel = kind == BLOCK_COMPRESSION_DXT1 ? 4 : 8;
  img.width = width;
  img.height = height;
  img.pixels = static_cast<uint8_t*>(AllocTrackedMemory(static_cast<int64_t>(blocks.size()), "", 0));
  std::memcpy(img.pixels, blocks.data(), blocks.size());
  EXPECT_EQ(DecompressGraphImageBlocks(&img), 0);
  EXPECT_EQ(img.layout.block_compression, 0);
  EXPECT_EQ(img.pitch, width * 4);
  std::vector<uint32_t> out(static_cast<size_t>(width) * height);
  std::memcpy(out.data(), img.pixels, out.size() * 4);
  FreeGraphImage(&img);
  return out;
}

std::vector<uint8_t> ColourHalf(uint16_t c0, uint16_t c1, uint32_t indices) {
  std::vector<uint8_t> b(8);
  std::memcpy(&b[0], &c0, 2);
  std::memcpy(&b[2], &c1, 2);
  std::memcpy(&b[4], &indices, 4);
  return b;
}

uint32_t AllIndices(uint32_t i) {
  uint32_t v = 0;
  for (int k = 0; k < 16; ++k) v |= i << (2 * k);
  return v;
}

TEST(DxtDecode, Dxt1FourAndThreeColourModes) {
  EXPECT_EQ(Expand(1, 4, 4, ColourHalf(0xFFFF, 0x0000, AllIndices(2)))[7], 0xFFAAAAAAu);
  std::vector<uint32_t> three = Expand(1, 4, 4, ColourHalf(0x0000, 0xFFFF, 2 | 3 << 2));
  EXPECT_EQ(three[0], 0xFF7F7F7Fu);
  EXPECT_EQ(three[1], 0x007F7F7Fu);  // transparent, average colour kept
  EXPECT_EQ(three[2], 0xFF000000u);  // index 0: colour 0
  // Equal colours use the three-colour mode too.
  EXPECT_EQ(Expand(1, 4, 4, ColourHalf(0x1234, 0x1234, AllIndices(3)))[0] >> 24, 0u);
  // Expansion of 5- and 6-bit values: red 1 -> 8, green 1 -> 4, blue 16 -> 131.
  EXPECT_EQ(Expand(1, 4, 4, ColourHalf(1 << 11 | 1 << 5 | 16, 0, 0))[0], 0xFF080483u);
}

TEST(DxtDecode, LayoutOfBlocksAndEdges) {
  std::vector<uint8_t> blocks = ColourHalf(0xFFFF, 0, 0);
  std::vector<uint8_t> second = ColourHalf(0, 0xFFFF, AllIndices(0));
  blocks.insert(blocks.end(), second.begin(), second.end());
  std::vector<uint32_t> px = Expand(1, 8, 4, blocks);
  EXPECT_EQ(px[3], 0xFFFFFFFFu);
  EXPECT_EQ(px[4], 0xFF000000u);
  EXPECT_EQ(px[3 * 8 + 7], 0xFF000000u);
  // 6 x 5: one whole block; the rest stays 0.
  std::vector<uint32_t> odd = Expand(1, 6, 5, ColourHalf(0xFFFF, 0, 0));
  EXPECT_EQ(odd[0], 0xFFFFFFFFu);
  EXPECT_EQ(odd[4], 0u);
  EXPECT_EQ(odd[4 * 6], 0u);
}

TEST(DxtDecode, ExplicitAndInterpolatedAlpha) {
  std::vector<uint8_t> dxt3(8, 0);
  dxt3[0] = 0x8F;  // pixel 0: 15, pixel 1: 8
  std::vector<uint8_t> colour = ColourHalf(0xFFFF, 0xFFFF, 0);
  dxt3.insert(dxt3.end(), colour.begin(), colour.end());
  std::vector<uint32_t> px = Expand(3, 4, 4, dxt3);
  EXPECT_EQ(px[0] >> 24, 255u);
  EXPECT_EQ(px[1] >> 24, 136u);
  EXPECT_EQ(px[2] >> 24, 0u);

  auto dxt5 = [&](uint8_t a0, uint8_t a1) {
    std::vector<uint8_t> b = {a0, a1};
    uint64_t idx = 0;
    for (int k = 0; k < 8; ++k) idx |= static_cast<uint64_t>(k) << (3 * k);
    for (int i = 0; i < 6; ++i) b.push_back(static_cast<uint8_t>(idx >> (8 * i)));
    b.insert(b.end(), colour.begin(), colour.end());
    std::vector<uint32_t> p = Expand(5, 4, 4, b);
    std::vector<uint32_t> alphas;
    for (int k = 0; k < 8; ++k) alphas.push_back(p[k] >> 24);
    return alphas;
  };
  EXPECT_EQ(dxt5(255, 0), (std::vector<uint32_t>{255, 0, 218, 182, 145, 109, 72, 36}));
  EXPECT_EQ(dxt5(0, 255), (std::vector<uint32_t>{0, 255, 51, 102, 153, 204, 0, 255}));
}

TEST(DxtDecode, PremultipliedKindsDivideByAlpha) {
  // DXT2: red 5-bit 12 -> 98... use a colour whose red expands to 100: none exists, so check the rule.
  std::vector<uint8_t> b(8, 0);
  b[0] = 0x0C | 0x00 << 4;  // pixel 0 alpha 12 * 17 = 204, pixel 1 alpha 0
  uint16_t c0 = 12 << 11;  // red 12 -> 98
  std::vector<uint8_t> colour = ColourHalf(c0, c0, 0);
  b.insert(b.end(), colour.begin(), colour.end());
  std::vector<uint32_t> px = Expand(2, 4, 4, b);
  EXPECT_EQ(px[0], 0xCC000000u | (98u * 255 / 204) << 16);
  EXPECT_EQ(px[1], 0u);  // fully transparent: black, no division by zero
  // A channel above its alpha is clamped to 255.
  b[0] = 0x01;  // alpha 17 < 98
  EXPECT_EQ(Expand(2, 4, 4, b)[0], 0x11FF0000u);
}

TEST(DxtDecode, MipLevelsGoWithTheBlocks) {
  GraphImage img{};
  MakeArgb8ColorLayout(&img.layout);
  img.layout.block_compression = BLOCK_COMPRESSION_DXT1;
  img.width = img.height = 4;
  img.mip_count = 3;
  img.pixels = static_cast<uint8_t*>(AllocTrackedMemoryZeroed(24, "", 0));
  EXPECT_EQ(MirrorGraphImage(&img), -1);  // blocks are not pixels
  // A pixel read expands the image for good.
  int r = -1;
  EXPECT_EQ(ReadGraphImagePixel(&img, 3, 3, &r, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(img.layout.block_compression, 0);
  EXPECT_EQ(img.mip_count, 0);
  EXPECT_EQ(MirrorGraphImage(&img), 0);
  EXPECT_EQ(WriteGraphImagePixel(&img, 4, 0, 1, 1, 1, 1), -1);
  FreeGraphImage(&img);
}

TEST(DxtDecode, PlainImageIsLeftAlone) {
  GraphImage img{};
  MakeArgb8ColorLayout(&img.layout);
  uint32_t pixel = 0x12345678;
  img.pixels = reinterpret_cast<uint8_t*>(&pixel);
  img.width = img.height = 1;
  img.pitch = 4;
  EXPECT_EQ(DecompressGraphImageBlocks(&img), 0);
  EXPECT_EQ(img.pixels, reinterpret_cast<uint8_t*>(&pixel));
}

}  // namespace
}  // namespace tervalo
