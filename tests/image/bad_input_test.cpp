// bad_input_test.cpp -- every decoder in loading order over truncated and mutated files of each format:
// no crash, no out-of-bounds access (run under ASan), and no tracked block left behind.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "engine/core/tracked_memory.h"
#include "engine/image/image_loader.h"
#include "tests/image/image_fixtures.h"

namespace tervalo {
namespace {

using test::Bytes;

// The order matters: TryAll stops at the first decoder that accepts, so data an earlier decoder
// takes never reaches a later one.
const test::Decoder kDecoders[] = {DecodeBmpImage, DecodeJpegImage, DecodePngImage,
                                   DecodeBgraImage, DecodeTgaImage,  DecodeDdsImage};

// Offers the bytes to the decoders in loading order; the first acceptance is freed at once.
int TryAll(const Bytes& bytes) {
  for (test::Decoder decoder : kDecoders) {
    GraphImage img{};
    if (test::DecodeBytes(decoder, bytes, &img) == 0) {
      // Block-compressed results are decompressed too, so bad data also runs through the
      // decompression path.
      if (img.layout.block_compression != 0) DecompressGraphImageBlocks(&img);
      // Freed at once, so the tracked block count can return to its start value after every
      // attempt.
      FreeGraphImage(&img);
      return 0;
    }
  }
  // -1 only when all six decoders refuse.
  return -1;
}

struct Sample {
  std::string name;
  Bytes file;
  bool truncation_refused;  // JPEG finishes a cut image with what it has
  size_t trailer = 0;       // bytes at the end the image does not need (a TGA footer)
};

std::vector<Sample> Samples() {
  std::vector<Sample> out;
  test::BmpSpec rle;
  rle.width = 6;
  rle.height = 3;
  rle.bits = 8;
  rle.compression = BI_RLE8;
  // All 256 entries hold the same colour, so any index the stream yields is in range.
  rle.palette.assign(256, 0x123456);
  rle.pixel_data = {0x03, 0x01, 0x00, 0x03, 1, 2, 3, 0x00, 0x00, 0x00, 0x06, 0x05, 0x00, 0x00,
                    0x00, 0x02, 0x01, 0x00, 0x01, 0x07, 0x00, 0x01};
  out.push_back({"bmp-rle8", test::WriteBmp(rle), true});
  test::BmpSpec rgb;
  rgb.width = 3;
  rgb.height = 2;
  // 24 bytes: each row of 3 pixels x 3 bytes = 9 is padded to 12, the next multiple of 4, and 2
  // rows give 24.
  rgb.pixel_data = Bytes(24, 0x5A);
  out.push_back({"bmp-24", test::WriteBmp(rgb), true});
  test::BmpSpec fields;
  fields.width = 2;
  fields.height = 2;
  fields.bits = 16;
  fields.compression = BI_BITFIELDS;
  fields.masks = {0xF800, 0x7E0, 0x1F};
  // 8 bytes: each row of 2 pixels x 2 bytes = 4 is already a multiple of 4, and 2 rows give 8.
  fields.pixel_data = Bytes(8, 0xC3);
  out.push_back({"bmp-bitfields", test::WriteBmp(fields), true});

  test::TgaSpec tga;
  tga.type = 9;
  tga.map_type = 1;
  tga.map_length = 3;
  tga.map_entry_bits = 24;
  tga.width = 4;
  tga.height = 2;
  tga.descriptor = 0;
  // 9 bytes: 3 entries of 24 bits, 3 bytes each.
  tga.colour_map = Bytes(9, 0x44);
  tga.data = {0x83, 1, 0x03, 0, 1, 2, 0};
  tga.footer = true;
  // The 26 bytes are the TGA footer; cutting only those may still leave a decodable image.
  out.push_back({"tga-rle-mapped", test::WriteTga(tga), true, 26});
  test::TgaSpec tga32;
  tga32.type = 10;
  tga32.depth = 32;
  tga32.width = 3;
  tga32.data = {0x81, 1, 2, 3, 4, 0x00, 5, 6, 7, 8};
  out.push_back({"tga-rle-32", test::WriteTga(tga32), true});

  out.push_back({"bgra", test::WriteBgra(0x10101010, 2, 2, Bytes(32, 0x77)), true});

  test::DdsSpec dds;
  dds.fourcc = test::FourCc("DXT5");
  dds.width = dds.height = 8;
  dds.flags |= 0x20000;
  dds.caps = 0x401008;
  dds.mip_count = 3;
  dds.data = Bytes(64 + 16 + 8, 0x3C);
  out.push_back({"dds-dxt5-mips", test::WriteDds(dds), true});
  test::DdsSpec plain;
  plain.flags |= 0x8;
  plain.format_flags = 0x41;
  plain.rgb_bits = 16;
  plain.pitch = 8;
  plain.masks[0] = 0xF00;
  plain.masks[1] = 0xF0;
  plain.masks[2] = 0xF;
  plain.masks[3] = 0xF000;
  plain.data = Bytes(32, 0x12);
  out.push_back({"dds-4444", test::WriteDds(plain), true});

  test::PngSpec png;
  png.width = 6;
  png.height = 5;
  png.colour_type = PNG_COLOR_TYPE_PALETTE;
  png.bit_depth = 4;
  // Interlaced, so the interlace passes of the PNG decoder also meet cut and changed data.
  png.interlaced = true;
  for (int i = 0; i < 5; ++i) png.palette.push_back(png_color{static_cast<png_byte>(i * 50), 9, 9});
  // Only three alpha values for five palette entries; the entries after them keep no listed alpha.
  png.trns = {0, 255, 100};
  // Each row holds 6 pixels at 4 bits each, 3 bytes.
  for (int y = 0; y < 5; ++y) png.rows.push_back({static_cast<uint8_t>(y * 17), 0x34, 0x12});
  out.push_back({"png-palette-trns", test::WritePng(png), true});

  test::PngSpec deep;
  deep.width = 3;
  deep.height = 2;
  deep.colour_type = PNG_COLOR_TYPE_RGBA;
  deep.bit_depth = 16;
  // Each row holds 3 pixels x 4 channels x 2 bytes = 24.
  deep.rows = {Bytes(24, 0x9C), Bytes(24, 0x3A)};
  out.push_back({"png-rgba16", test::WritePng(deep), true});

  // 9 x 7 pixels of 3 components each.
  Bytes colour(9 * 7 * 3);
  for (size_t i = 0; i < colour.size(); ++i) colour[i] = static_cast<uint8_t>(i * 13);
  out.push_back({"jpeg-colour", test::WriteJpeg(9, 7, 3, colour), false});

  Bytes grey(12 * 10);
  for (size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<uint8_t>(i * 7);
  out.push_back({"jpeg-grey-progressive", test::WriteJpeg(12, 10, 1, grey, true), false});
  return out;
}

TEST(BadInput, TruncationAtEveryOffset) {
  // Baseline for the check that nothing tracked is left behind.
  int blocks = GetTrackedMemoryBlockCount();
  for (const Sample& s : Samples()) {
    // The whole file must decode, otherwise a refused cut below would prove nothing.
    ASSERT_EQ(TryAll(s.file), 0) << s.name;
    // Every proper prefix, from the empty one up to one byte short of the whole file.
    for (size_t cut = 0; cut < s.file.size(); ++cut) {
      int result = TryAll(Bytes(s.file.begin(), s.file.begin() + static_cast<long>(cut)));
      // Only cuts before the trailer must be refused; JPEG cuts may decode, so for them only the
      // absence of crashes and leaks is checked.
      if (s.truncation_refused && cut < s.file.size() - s.trailer) {
        EXPECT_EQ(result, -1) << s.name << " cut at " << cut;
      }
    }
  }
  EXPECT_EQ(GetTrackedMemoryBlockCount(), blocks);
}

TEST(BadInput, MutatedBytes) {
  int blocks = GetTrackedMemoryBlockCount();
  // A fixed seed makes every run mutate the same bytes, so a failure can be reproduced.
  std::mt19937 random(12345);
  const uint8_t extremes[] = {0x00, 0xFF, 0x7F, 0x80, 0x01};
  for (const Sample& s : Samples()) {
    for (int round = 0; round < 2000; ++round) {
      Bytes mutated = s.file;
      // One to four changed bytes per round.
      int changes = 1 + static_cast<int>(random() % 4);
      for (int i = 0; i < changes; ++i) {
        size_t at = random() % mutated.size();
        // Half the changes use a boundary value, the other half a random byte.
        mutated[at] = random() % 2 ? extremes[random() % 5] : static_cast<uint8_t>(random());
      }
      // The result is ignored: any outcome passes as long as nothing crashes, reads out of bounds
      // or leaks.
      TryAll(mutated);
    }
  }
  EXPECT_EQ(GetTrackedMemoryBlockCount(), blocks);
}

TEST(BadInput, AbsurdSizesAreRefusedBeforeAllocating) {
  int blocks = GetTrackedMemoryBlockCount();
  test::BmpSpec bmp;
  // The largest 32-bit width with a height of the same magnitude, negative, on only 64 bytes of
  // data.
  bmp.width = 0x7FFFFFFF;
  bmp.height = -0x7FFFFFFF;
  bmp.pixel_data = Bytes(64, 0);
  EXPECT_EQ(TryAll(test::WriteBmp(bmp)), -1);
  bmp.width = 1;
  bmp.height = 0;
  EXPECT_EQ(TryAll(test::WriteBmp(bmp)), -1);
  // INT32_MIN has no positive counterpart in 32 bits, so its size cannot be taken by negation.
  bmp.height = INT32_MIN;
  EXPECT_EQ(TryAll(test::WriteBmp(bmp)), -1);
  // 2^30 pixels wide on 16 bytes of data, then a zero width.
  EXPECT_EQ(TryAll(test::WriteBgra(0x08080808, 0x40000000, 4, Bytes(16, 0))), -1);
  EXPECT_EQ(TryAll(test::WriteBgra(0x08080808, 0, 4, Bytes(16, 0))), -1);
  test::DdsSpec dds;
  dds.flags |= 0x8;
  dds.format_flags = 0x40;
  dds.rgb_bits = 32;
  // Every dimension at the 32-bit maximum.
  dds.width = 0xFFFFFFFF;
  dds.height = 0xFFFFFFFF;
  dds.pitch = 0xFFFFFFFF;
  EXPECT_EQ(TryAll(test::WriteDds(dds)), -1);
  test::PngSpec png;
  png.width = 1;
  png.height = 1;
  png.rows = {{1, 2, 3}};
  // Byte 16 is the first byte of IHDR's big-endian width: the 8-byte signature, the 4-byte chunk
  // length and the 4-byte chunk type come before it.
  Bytes file = test::WritePng(png);
  // IHDR width at offset 16: 2^30 pixels wide (the CRC no longer matches either).
  file[16] = 0x40;
  // Either the size check or the CRC check may refuse it; both lead to -1.
  EXPECT_EQ(TryAll(file), -1);
  // Refused files must allocate nothing that stays tracked.
  EXPECT_EQ(GetTrackedMemoryBlockCount(), blocks);
}

}  // namespace
}  // namespace tervalo
