// image_targets.cpp -- the loading road fed from memory, and seed images of each format made by the image
// tests' writers (plus the game's own small pictures).
#include "engine/core/tracked_memory.h"
#include "engine/image/image_loader.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/image/image_fixtures.h"

namespace tervalo::fuzz {

namespace {

// Byte i of the result is i * step cut to 8 bits, so a large step wraps quickly: step 77 gives 0,
// 77, 154, 231, then 52 (308 - 256).
Bytes Ramp(size_t count, int step) {
  Bytes b(count);
  for (size_t i = 0; i < count; ++i) b[i] = static_cast<uint8_t>(i * step);
  return b;
}

// Pictures of 8 bits or fewer get a full palette of 1 << bits entries, each 0x010203 times its
// index; a 4-bit picture gets 16 entries, and entry 2 is 0x020406.
test::BmpSpec Bmp(int width, int height, int bits, uint32_t compression, Bytes pixels) {
  test::BmpSpec s;
  s.width = width;
  s.height = height;
  s.bits = bits;
  s.compression = compression;
  s.pixel_data = std::move(pixels);
  if (bits <= 8) {
    for (int i = 0; i < (1 << bits); ++i) s.palette.push_back(0x010203u * static_cast<uint32_t>(i));
  }
  return s;
}

}  // namespace

// A plain load first; a small picture is loaded again mirrored and/or handed out as a DIB, as the input's
// length says, so every input stays reproducible and a huge picture of nothing is not converted twice more.
void RunImageRoad(const uint8_t* data, size_t size) {
  // The length is passed on as an int, so anything above the int range is skipped.
  if (size > 0x7FFFFFFF) return;
  GraphImage image{};
  if (LoadGraphImageFromSource(nullptr, data, static_cast<int>(size), 1, 0, 0, &image, nullptr, nullptr) != 0) return;
  // The area is taken in 64 bits so a hostile width times height cannot overflow; 1 << 18 pixels
  // is, for example, 512 x 512.
  const bool small = int64_t{image.width} * image.height <= (1 << 18);
  // Block-compressed pictures are also expanded before they are freed, so that decoder runs on
  // every input that loads.
  if (image.layout.block_compression != 0) DecompressGraphImageBlocks(&image);
  FreeGraphImage(&image);
  // The length's lowest two bits choose the second load: a length of 6 gives a DIB without
  // mirroring, and a length of 4 gives no second load at all.
  const int mirror = static_cast<int>(size & 1);
  const int dib = static_cast<int>((size >> 1) & 1);
  if (!small || (mirror == 0 && dib == 0)) return;
  BITMAPINFO* info = nullptr;
  uint8_t* bits = nullptr;
  if (LoadGraphImageFromSource(nullptr, data, static_cast<int>(size), 1, dib, mirror, &image, &info, &bits) != 0) {
    return;
  }
  // A DIB load hands back its header and pixels separately, and they go back to the tracked
  // allocator, whose block count is compared after every input.
  if (dib) {
    FreeTrackedMemory(info);
    FreeTrackedMemory(bits);
  } else {
    FreeGraphImage(&image);
  }
}

std::vector<Bytes> BmpSeeds() {
  std::vector<Bytes> out = AssetFiles("images", ".bmp", 8192);
  // Pixel sizes follow the rows' 4-byte padding: 3 pixels of 24 bits take 9 bytes, padded to 12,
  // so two rows take 24. The same rule gives 48, 8, 12 and 24 bytes for the next four pictures.
  out.push_back(test::WriteBmp(Bmp(3, 2, 24, BI_RGB, Ramp(24, 11))));
  out.push_back(test::WriteBmp(Bmp(4, 3, 32, BI_RGB, Ramp(48, 5))));
  out.push_back(test::WriteBmp(Bmp(9, 2, 1, BI_RGB, Ramp(8, 77))));
  out.push_back(test::WriteBmp(Bmp(5, 3, 4, BI_RGB, Ramp(12, 37))));
  out.push_back(test::WriteBmp(Bmp(5, 3, 8, BI_RGB, Ramp(24, 3))));
  out.push_back(test::WriteBmp(Bmp(6, 3, 8, BI_RLE8, {0x03, 0x01, 0x00, 0x03, 1, 2, 3, 0x00, 0x00, 0x00, 0x06, 0x05,
                                                     0x00, 0x02, 0x01, 0x00, 0x01, 0x07, 0x00, 0x01})));
  out.push_back(test::WriteBmp(Bmp(6, 2, 4, BI_RLE4, {0x04, 0x12, 0x00, 0x03, 0x34, 0x50, 0x00, 0x00, 0x06, 0x77,
                                                     0x00, 0x01})));
  // Two 16-bit pixels fill one 4-byte row, so 8 bytes cover both rows; the masks split each pixel
  // into 5, 6 and 5 bits.
  test::BmpSpec fields = Bmp(2, 2, 16, BI_BITFIELDS, Bytes(8, 0xC3));
  fields.masks = {0xF800, 0x7E0, 0x1F};
  out.push_back(test::WriteBmp(fields));
  // A 124-byte header is the largest BMP header, and it carries a fourth mask, used here for
  // alpha.
  test::BmpSpec v5 = Bmp(2, 2, 32, BI_BITFIELDS, Ramp(16, 9));
  v5.header_size = 124;
  v5.masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};
  out.push_back(test::WriteBmp(v5));
  // A negative height stores the rows top-down.
  test::BmpSpec top_down = Bmp(2, -2, 16, BI_RGB, Ramp(8, 21));
  out.push_back(test::WriteBmp(top_down));
  return out;
}

std::vector<Bytes> TgaSeeds() {
  std::vector<Bytes> out;
  // A colour map of map_length entries takes (map_bits + 7) / 8 bytes each, so 3 entries of 24
  // bits take 9 bytes. With map_bits left at 0, no map is written.
  auto add = [&](int type, int depth, int width, int height, Bytes data, int map_bits = 0, int map_length = 0,
                 bool footer = false) {
    test::TgaSpec s;
    s.type = type;
    s.depth = depth;
    s.width = width;
    s.height = height;
    s.data = std::move(data);
    if (map_bits != 0) {
      s.map_type = 1;
      s.map_entry_bits = map_bits;
      s.map_length = map_length;
      s.colour_map = Ramp(static_cast<size_t>(map_length * ((map_bits + 7) / 8)), 29);
    }
    s.footer = footer;
    out.push_back(test::WriteTga(s));
  };
  // Types 1, 2 and 3 are uncompressed colour-mapped, true-colour and grey pictures, and 9, 10 and
  // 11 are their run-length forms; 3 x 2 pixels of 24 bits take 18 bytes.
  add(2, 24, 3, 2, Ramp(18, 7));
  add(2, 32, 2, 2, Ramp(16, 13), 0, 0, true);
  add(2, 16, 3, 1, Ramp(6, 41));
  add(3, 8, 4, 2, Ramp(8, 31));
  add(1, 8, 4, 2, {0, 1, 2, 1, 0, 2, 1, 0}, 24, 3);
  add(9, 8, 4, 2, {0x83, 1, 0x03, 0, 1, 2, 0}, 24, 3, true);
  add(10, 32, 3, 1, {0x81, 1, 2, 3, 4, 0x00, 5, 6, 7, 8});
  add(10, 24, 4, 1, {0x83, 9, 8, 7});
  add(11, 8, 5, 1, {0x02, 1, 2, 3, 0x81, 4});
  return out;
}

std::vector<Bytes> BgraSeeds() {
  return {test::WriteBgra(0x08080808, 2, 2, Ramp(16, 17)), test::WriteBgra(0x10101010, 2, 2, Ramp(32, 7)),
          test::WriteBgra(0x08080808, 3, 1, Ramp(12, 23))};
}

std::vector<Bytes> DdsSeeds() {
  std::vector<Bytes> out;
  for (const char* code : {"DXT1", "DXT2", "DXT3", "DXT4", "DXT5"}) {
    test::DdsSpec s;
    s.fourcc = test::FourCc(code);
    s.width = s.height = 8;
    s.flags |= 0x20000;
    s.caps = 0x401008;
    s.mip_count = 3;
    // The data is sized for 16-byte blocks: four blocks for the 8 x 8 level, then one each for the
    // 4 x 4 and 2 x 2 levels, 96 bytes in all.
    s.data = Ramp(4 * 16 + 16 + 16, 59);
    out.push_back(test::WriteDds(s));
  }
  // The columns are the bit count and the red, green, blue and alpha masks. A nonzero alpha mask
  // picks 0x41 over 0x40 as the format flags.
  const uint32_t layouts[][5] = {{16, 0xF00, 0xF0, 0xF, 0xF000},
                                 {32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
                                 {24, 0xFF0000, 0xFF00, 0xFF, 0},
                                 {16, 0xF800, 0x7E0, 0x1F, 0}};
  for (const auto& l : layouts) {
    test::DdsSpec s;
    s.flags |= 0x8;
    s.format_flags = l[4] != 0 ? 0x41 : 0x40;
    s.rgb_bits = l[0];
    // Each row holds four pixels, so 16 bits give a pitch of 8, and the data holds sixteen pixels.
    s.pitch = 4 * l[0] / 8;
    for (int i = 0; i < 4; ++i) s.masks[i] = l[1 + i];
    s.data = Ramp(16 * l[0] / 8, 19);
    out.push_back(test::WriteDds(s));
  }
  return out;
}

std::vector<Bytes> PngSeeds() {
  std::vector<Bytes> out = AssetFiles("images", ".png", 4096);
  struct Kind {
    int colour_type, bit_depth, channels;
  };
  const Kind kinds[] = {{PNG_COLOR_TYPE_GRAY, 1, 1},       {PNG_COLOR_TYPE_GRAY, 4, 1},
                        {PNG_COLOR_TYPE_GRAY, 8, 1},       {PNG_COLOR_TYPE_GRAY, 16, 1},
                        {PNG_COLOR_TYPE_RGB, 8, 3},        {PNG_COLOR_TYPE_RGB, 16, 3},
                        {PNG_COLOR_TYPE_GRAY_ALPHA, 8, 2}, {PNG_COLOR_TYPE_RGBA, 8, 4},
                        {PNG_COLOR_TYPE_RGBA, 16, 4},      {PNG_COLOR_TYPE_PALETTE, 2, 1},
                        {PNG_COLOR_TYPE_PALETTE, 8, 1}};
  for (const Kind& k : kinds) {
    for (bool interlaced : {false, true}) {
      test::PngSpec s;
      s.width = 5;
      s.height = 4;
      s.colour_type = k.colour_type;
      s.bit_depth = k.bit_depth;
      s.interlaced = interlaced;
      // Each row is rounded up to whole bytes: 5 grey pixels of 1 bit take 1 byte, and 5 RGB
      // pixels of 16 bits take 30.
      size_t row_bytes = (static_cast<size_t>(s.width) * k.channels * k.bit_depth + 7) / 8;
      for (int y = 0; y < s.height; ++y) s.rows.push_back(Ramp(row_bytes, 13 + y));
      if (k.colour_type == PNG_COLOR_TYPE_PALETTE) {
        // The palette has 1 << bit_depth entries, capped at 256, and the first three entries are
        // given alpha values.
        for (int i = 0; i < (1 << k.bit_depth) && i < 256; ++i) {
          s.palette.push_back(png_color{static_cast<png_byte>(i * 50), static_cast<png_byte>(i), 9});
        }
        s.trns = {0, 255, 100};
      } else if (k.colour_type == PNG_COLOR_TYPE_GRAY || k.colour_type == PNG_COLOR_TYPE_RGB) {
        // Grey and RGB pictures carry a transparent colour only in their interlaced variant, so
        // both variants appear among the seeds.
        s.use_trns_value = interlaced;
        s.trns_value.gray = 1;
        s.trns_value.red = 2;
      }
      out.push_back(test::WritePng(s));
    }
  }
  return out;
}

std::vector<Bytes> JpegSeeds() {
  std::vector<Bytes> out = AssetFiles("images", ".jpg", 8192);
  // Each picture's pixel data is width times height times channels bytes, such as 9 * 7 * 3.
  out.push_back(test::WriteJpeg(9, 7, 3, Ramp(9 * 7 * 3, 13)));
  out.push_back(test::WriteJpeg(12, 10, 1, Ramp(120, 7), true));
  out.push_back(test::WriteJpeg(17, 9, 3, Ramp(17 * 9 * 3, 5), true, 50));
  out.push_back(test::WriteJpeg(8, 8, 1, Ramp(64, 3), false, 10));
  return out;
}

}  // namespace tervalo::fuzz
