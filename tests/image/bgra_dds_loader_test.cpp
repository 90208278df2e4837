// bgra_dds_loader_test.cpp -- the raw "BGRA" format and DDS files: blocks, layouts, pitches and mip chains.
#include <gtest/gtest.h>

#include "engine/core/tracked_memory.h"
#include "engine/image/image_loader.h"
#include "engine/image/mip_chain.h"
#include "tests/image/image_fixtures.h"

namespace tervalo {
namespace {

using test::Bytes;
using test::DdsSpec;
using test::FourCc;
using test::PixelAt;

TEST(BgraLoader, EightAndSixteenBitChannels) {
  GraphImage img{};
  ASSERT_EQ(test::DecodeBytes(DecodeBgraImage, test::WriteBgra(0x08080808, 1, 1, {0x10, 0x20, 0x30, 0x40}), &img),
            0);
  EXPECT_EQ(PixelAt(img, 0, 0), 0x40302010u);
  EXPECT_EQ(img.layout.alpha_mask, 0xFF000000u);
  EXPECT_EQ(img.layout.bytes_per_pixel, 4);
  EXPECT_EQ(img.pitch, 4);
  FreeGraphImage(&img);
  Bytes wide = {0x34, 0x12, 0xCD, 0xAB, 0xFF, 0x00, 0xFF, 0xFF};
  ASSERT_EQ(test::DecodeBytes(DecodeBgraImage, test::WriteBgra(0x10101010, 1, 1, wide), &img), 0);
  EXPECT_EQ(PixelAt(img, 0, 0), 0xFF00AB12u);
  FreeGraphImage(&img);
}

TEST(BgraLoader, Refusals) {
  int blocks = GetTrackedMemoryBlockCount();
  GraphImage img{};
  EXPECT_EQ(test::DecodeBytes(DecodeBgraImage, test::WriteBgra(0x08080800, 1, 1, {1, 2, 3, 4}), &img), -1);
  Bytes argb = test::WriteBgra(0x08080808, 1, 1, {1, 2, 3, 4});
  argb[0] = 'A';
  EXPECT_EQ(test::DecodeBytes(DecodeBgraImage, argb, &img), -1);
  EXPECT_EQ(test::DecodeBytes(DecodeBgraImage, test::WriteBgra(0x08080808, -1, 1, {1, 2, 3, 4}), &img), -1);
  EXPECT_EQ(test::DecodeBytes(DecodeBgraImage, test::WriteBgra(0x08080808, 65536, 65536, {1, 2, 3, 4}), &img), -1);
  EXPECT_EQ(test::DecodeBytes(DecodeBgraImage, test::WriteBgra(0x08080808, 2, 1, {1, 2, 3, 4}), &img), -1);
  EXPECT_EQ(test::DecodeBytes(DecodeBgraImage, test::WriteBgra(0x10101010, 1, 1, {1, 2, 3, 4}), &img), -1);
  EXPECT_EQ(GetTrackedMemoryBlockCount(), blocks);
}

DdsSpec Dxt(const char* kind, uint32_t size, uint32_t bytes) {
  DdsSpec s;
  s.fourcc = FourCc(kind);
  s.width = s.height = size;
  s.data = Bytes(bytes, 0xAB);
  return s;
}

int Load(const DdsSpec& spec, GraphImage* img) { return test::DecodeBytes(DecodeDdsImage, test::WriteDds(spec), img); }

TEST(DdsLoader, BlocksAreKept) {
  GraphImage img{};
  ASSERT_EQ(Load(Dxt("DXT1", 64, 2048), &img), 0);
  EXPECT_EQ(img.layout.bits_per_pixel, 4);
  EXPECT_EQ(img.layout.bytes_per_pixel, 4);
  EXPECT_EQ(img.layout.block_compression, BLOCK_COMPRESSION_DXT1);
  EXPECT_EQ(img.pitch, 0);
  EXPECT_EQ(img.mip_count, 0);
  FreeGraphImage(&img);
  // 6 x 6 counts whole blocks only.
  ASSERT_EQ(Load(Dxt("DXT1", 6, 8), &img), 0);
  EXPECT_EQ(DecompressGraphImageBlocks(&img), 0);
  EXPECT_EQ(img.pitch, 24);
  FreeGraphImage(&img);
}

TEST(DdsLoader, MipChains) {
  DdsSpec s = Dxt("DXT5", 256, 87392);
  s.flags |= 0x20000;
  s.caps = 0x401008;
  s.mip_count = 9;
  GraphImage img{};
  ASSERT_EQ(Load(s, &img), 0);
  EXPECT_EQ(img.mip_count, 9);
  EXPECT_EQ(img.layout.bits_per_pixel, 8);
  EXPECT_EQ(img.layout.block_compression, BLOCK_COMPRESSION_DXT5);
  FreeGraphImage(&img);
  s.data.pop_back();  // one byte short of the chain
  EXPECT_EQ(Load(s, &img), -1);
  s.caps = 0x401000;  // no DDSCAPS_COMPLEX: level 0 only
  ASSERT_EQ(Load(s, &img), 0);
  EXPECT_EQ(img.mip_count, 0);
  FreeGraphImage(&img);
  s.caps = 0x401008;
  s.mip_count = 1000;
  EXPECT_EQ(Load(s, &img), -1);
}

// Each level holds its own pixels, rows packed: an 8 x 2 chain of 32-bit pixels is 8 x 2, 4 x 1, 2 x 1, 1 x 1.
TEST(DdsLoader, UncompressedMipChainsHoldEveryLevelsPixels) {
  DdsSpec s = test::Rgb32Dds(8, 2, 0);
  s.flags |= 0x20000;
  s.caps = 0x401008;
  s.mip_count = 4;
  const uint32_t pixels[4] = {16, 4, 2, 1};
  for (uint32_t level = 0; level < 4; ++level) {
    for (uint32_t i = 0; i < pixels[level]; ++i) test::Put32(s.data, level << 8 | i);
  }
  GraphImage img{};
  ASSERT_EQ(Load(s, &img), 0);
  EXPECT_EQ(img.mip_count, 4);
  struct Case {
    int level, width, height;
  };
  for (const Case c : {Case{0, 8, 2}, Case{1, 4, 1}, Case{2, 2, 1}, Case{3, 1, 1}}) {
    GraphImage level{};
    ASSERT_EQ(ViewGraphImageMipLevel(&img, c.level, &level), 0) << c.level;
    EXPECT_EQ(level.width, c.width);
    EXPECT_EQ(level.height, c.height);
    uint32_t last = static_cast<uint32_t>(c.level << 8 | (c.width * c.height - 1));
    EXPECT_EQ(PixelAt(level, c.width - 1, c.height - 1), last);
  }
  GraphImage none{};
  EXPECT_EQ(ViewGraphImageMipLevel(&img, 4, &none), -1);
  // Mirroring turns every level, so that they still show one picture.
  ASSERT_EQ(MirrorGraphImage(&img), 0);
  GraphImage level{};
  ASSERT_EQ(ViewGraphImageMipLevel(&img, 2, &level), 0);
  EXPECT_EQ(PixelAt(level, 0, 0), 2u << 8 | 1);
  FreeGraphImage(&img);
  s.data.pop_back();  // one byte short of the last level
  EXPECT_EQ(Load(s, &img), -1);
  // No level is smaller than 1 x 1: a count past the full chain reads the chain.
  s.data.push_back(0);
  s.mip_count = 9;
  ASSERT_EQ(Load(s, &img), 0);
  EXPECT_EQ(img.mip_count, 4);
  FreeGraphImage(&img);
}

TEST(DdsLoader, UncompressedLayouts) {
  DdsSpec s = test::Rgb32Dds(256, 1, 0xFF000000);
  s.flags |= 0x8;
  s.pitch = 1024;
  s.data = Bytes(1024, 1);
  GraphImage img{};
  ASSERT_EQ(Load(s, &img), 0);
  EXPECT_EQ(img.pitch, 1024);
  EXPECT_EQ(img.layout.alpha_mask, 0xFF000000u);
  FreeGraphImage(&img);
  // RGB without alpha pixels takes its layout from the masks too.
  s.format_flags = 0x40;
  s.masks[3] = 0;
  ASSERT_EQ(Load(s, &img), 0);
  EXPECT_EQ(img.layout.spare_mask, 0xFF000000u);
  FreeGraphImage(&img);
  // A format number in the FourCC field.
  DdsSpec t;
  t.flags |= 0x8;
  t.fourcc = 23;
  t.width = 2;
  t.height = 1;
  t.pitch = 4;
  t.data = {0x1F, 0x00, 0xE0, 0x07};
  ASSERT_EQ(Load(t, &img), 0);
  EXPECT_EQ(img.layout.red_mask, 0xF800u);
  EXPECT_EQ(img.layout.green_width, 6);
  EXPECT_EQ(PixelAt(img, 1, 0), 0x07E0u);
  FreeGraphImage(&img);
  t.fourcc = 28;
  EXPECT_EQ(Load(t, &img), -1);
  t.fourcc = 23;
  t.format_flags = 0x5;  // not exactly DDPF_FOURCC
  EXPECT_EQ(Load(t, &img), -1);
}

TEST(DdsLoader, BadHeadersAreRefused) {
  int blocks = GetTrackedMemoryBlockCount();
  GraphImage img{};
  Bytes any_fourth = test::WriteDds(Dxt("DXT1", 4, 8));
  any_fourth[3] = 'X';
  EXPECT_EQ(test::DecodeBytes(DecodeDdsImage, any_fourth, &img), 0);
  FreeGraphImage(&img);
  Bytes ddt = any_fourth;
  ddt[2] = 'T';
  EXPECT_EQ(test::DecodeBytes(DecodeDdsImage, ddt, &img), -1);
  DdsSpec bad_pitch;
  bad_pitch.flags |= 0x8;
  bad_pitch.format_flags = 0x40;
  bad_pitch.rgb_bits = 32;
  bad_pitch.pitch = 8;  // four pixels need 16
  bad_pitch.data = Bytes(64, 0);
  EXPECT_EQ(Load(bad_pitch, &img), -1);
  bad_pitch.pitch = 0;
  EXPECT_EQ(Load(bad_pitch, &img), -1);
  DdsSpec bad_bits = bad_pitch;
  bad_bits.pitch = 16;
  bad_bits.rgb_bits = 12;
  EXPECT_EQ(Load(bad_bits, &img), -1);
  bad_bits.rgb_bits = 0;
  EXPECT_EQ(Load(bad_bits, &img), -1);
  DdsSpec huge = Dxt("DXT1", 0x10000000, 8);
  EXPECT_EQ(Load(huge, &img), -1);
  DdsSpec unknown = Dxt("ATI2", 4, 16);
  EXPECT_EQ(Load(unknown, &img), -1);
  EXPECT_EQ(GetTrackedMemoryBlockCount(), blocks);
}

// Blocks expand to four bytes a pixel: a block image whose expansion would pass the image cap is refused at
// load, and the loading road never hands out blocks it could not expand (they were read as 8-bit pixels).
TEST(DdsLoader, BlocksTooLargeToExpandAreRefused) {
  const int blocks = GetTrackedMemoryBlockCount();
  struct Case {
    uint32_t width, height;
    int result;
  };
  // Heights under 4 hold no whole block, so a few bytes of mip levels stand for the whole picture.
  const Case cases[] = {{1u << 28, 2, -1}, {1u << 27, 3, -1}, {1u << 22, 3, 0}, {1024, 256, 0}, {8, 8, 0}};
  for (const Case& c : cases) {
    test::DdsSpec s;
    s.fourcc = test::FourCc("DXT5");
    s.width = c.width;
    s.height = c.height;
    s.flags |= 0x20000;
    s.caps = 0x401008;
    s.mip_count = 2;
    const int64_t level0 = int64_t{c.height / 4} * (c.width / 4) * 16;
    s.data = Bytes(static_cast<size_t>(level0 + (level0 / 4 > 8 ? level0 / 4 : 8)), 0x3C);
    const Bytes file = test::WriteDds(s);
    for (int dib : {0, 1}) {
      for (int mirror : {0, 1}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " dib " << dib << " mirror " << mirror);
        GraphImage image{};
        BITMAPINFO* info = nullptr;
        uint8_t* bits = nullptr;
        ASSERT_EQ(LoadGraphImageFromSource(nullptr, file.data(), static_cast<int>(file.size()), 1, dib, mirror, &image,
                                           &info, &bits),
                  c.result);
        if (c.result != 0) continue;
        if (dib == 1) {
          EXPECT_EQ(info->bmiHeader.biWidth, static_cast<int32_t>(c.width));
          EXPECT_EQ(info->bmiHeader.biBitCount, 24);
          FreeTrackedMemory(info);
          FreeTrackedMemory(bits);
        } else {
          EXPECT_EQ(image.width, static_cast<int>(c.width));
          FreeGraphImage(&image);
        }
      }
    }
  }
  EXPECT_EQ(GetTrackedMemoryBlockCount(), blocks);
}

}  // namespace
}  // namespace tervalo
