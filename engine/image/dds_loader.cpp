// dds_loader.cpp -- reads DDS files: DXT1..DXT5 blocks kept compressed, uncompressed layouts, mip chains.
#include <cstring>

#include "engine/core/tracked_memory.h"
#include "engine/image/image_loader.h"
#include "engine/image/loader_input.h"
#include "engine/image/mip_chain.h"

namespace tervalo {
namespace {

constexpr uint32_t DDSD_PITCH = 0x8;
constexpr uint32_t DDSD_MIPMAPCOUNT = 0x20000;
constexpr uint32_t DDPF_FOURCC = 0x4;
constexpr uint32_t DDSCAPS_COMPLEX = 0x8;
constexpr uint32_t DDSCAPS_MIPMAP = 0x400000;
// More levels than a 2^31-pixel side can have is not a mip chain.
constexpr uint32_t DDS_MIP_LIMIT = 32;

struct DdsFormat {
  int number;
  int bits;
  uint32_t red, green, blue, alpha;
};

// Uncompressed formats a file may name by their Direct3D format number in the FourCC field.
const DdsFormat DdsFormatTable[] = {
    {20, 24, 0xFF0000, 0xFF00, 0xFF, 0},
    {21, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
    {22, 32, 0xFF0000, 0xFF00, 0xFF, 0},
    {23, 16, 0xF800, 0x7E0, 0x1F, 0},
    {24, 16, 0x7C00, 0x3E0, 0x1F, 0},
    {25, 16, 0x7C00, 0x3E0, 0x1F, 0x8000},
    {26, 16, 0xF00, 0xF0, 0xF, 0xF000},
    {27, 8, 0xE0, 0x1C, 0x3, 0},
    {29, 16, 0xE0, 0x1C, 0x3, 0xFF00},
    {30, 16, 0xF00, 0xF0, 0xF, 0},
    {31, 32, 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000},
    {32, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000},
    {33, 32, 0xFF, 0xFF00, 0xFF0000, 0},
    {35, 32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000},
    {-1, 0, 0, 0, 0, 0},
};

const DdsFormat* FindDdsFormat(uint32_t number) {
  for (const DdsFormat* f = DdsFormatTable; f->number != -1; ++f) {
    if (static_cast<uint32_t>(f->number) == number) return f;
  }
  return nullptr;
}

// The size of every level of blocks together: each a quarter of the previous one, never below 8 bytes.
int64_t BlockChainBytes(int64_t level0, uint32_t levels) {
  int64_t total = level0, level = level0;
  for (uint32_t i = 1; i < levels; ++i) {
    level /= 4;
    if (level < 8) level = 8;
    total += level;
  }
  return total;
}

}  // namespace

int DecodeDdsImage(StreamReader* reader, GraphImage* image) {
  uint8_t magic[4], h[124];
  if (!ReadStreamBytes(reader, magic, 4) || std::memcmp(magic, "DDS", 3) != 0) return -1;
  if (!ReadStreamBytes(reader, h, 124)) return -1;
  // Offsets below count from the header, 4 bytes into the file.
  uint32_t flags = ReadLe32(h + 4), height = ReadLe32(h + 8), width = ReadLe32(h + 12);
  uint32_t pitch_field = ReadLe32(h + 16), mip_field = ReadLe32(h + 24);
  uint32_t format_flags = ReadLe32(h + 76), fourcc = ReadLe32(h + 80), rgb_bits = ReadLe32(h + 84);
  uint32_t red = ReadLe32(h + 88), green = ReadLe32(h + 92), blue = ReadLe32(h + 96), alpha = ReadLe32(h + 100);
  uint32_t caps = ReadLe32(h + 104);

  ColorLayout layout{};
  int compression = BLOCK_COMPRESSION_NONE;
  int block_bytes = 0;
  int bits = 0;
  if (format_flags & DDPF_FOURCC) {
    if (fourcc == ReadLe32(reinterpret_cast<const uint8_t*>("DXT1"))) {
      compression = BLOCK_COMPRESSION_DXT1;
      block_bytes = 8;
    } else if ((fourcc & 0x00FFFFFFu) == ReadLe32(reinterpret_cast<const uint8_t*>("DXT\0")) &&
               (fourcc >> 24) >= '2' && (fourcc >> 24) <= '5') {
      compression = static_cast<int>((fourcc >> 24) - '0');
      block_bytes = 16;
    } else {
      const DdsFormat* f = format_flags == DDPF_FOURCC ? FindDdsFormat(fourcc) : nullptr;
      if (f == nullptr) return -1;
      bits = f->bits;
      MakeColorLayoutFromMasks(&layout, bits, f->red, f->green, f->blue, f->alpha);
    }
  } else {
    // RGB with or without alpha pixels, or neither flag: the layout comes from the masks.
    if (rgb_bits != 8 && rgb_bits != 16 && rgb_bits != 24 && rgb_bits != 32) return -1;
    bits = static_cast<int>(rgb_bits);
    MakeColorLayoutFromMasks(&layout, bits, red, green, blue, alpha);
  }
  uint32_t mip_count = (flags & DDSD_MIPMAPCOUNT) && (caps & DDSCAPS_MIPMAP) && (caps & DDSCAPS_COMPLEX) ? mip_field : 0;
  if (mip_count > DDS_MIP_LIMIT) return -1;
  if (width == 0 || height == 0 || width > IMAGE_BYTES_LIMIT || height > IMAGE_BYTES_LIMIT) return -1;

  int64_t pitch = 0, total = 0;
  if (compression != BLOCK_COMPRESSION_NONE) {
    int64_t level0 = int64_t{height / 4} * (width / 4) * block_bytes;
    total = BlockChainBytes(level0, mip_count);
  } else {
    int64_t row = int64_t{bits / 8} * width;
    pitch = (flags & DDSD_PITCH) ? int64_t{pitch_field} : row;
    if (pitch < row || pitch > IMAGE_BYTES_LIMIT) return -1;  // rows must hold their pixels
    // Each level holds its own pixels (a quarter of the one before only while both sides halve); there are
    // no levels below 1 x 1.
    int full = FullMipChainLength(static_cast<int>(width), static_cast<int>(height));
    if (mip_count > static_cast<uint32_t>(full)) mip_count = static_cast<uint32_t>(full);
    total = MipChainBytes(pitch, static_cast<int>(width), static_cast<int>(height), bits / 8,
                          static_cast<int>(mip_count));
  }
  if (total <= 0 || total > IMAGE_BYTES_LIMIT) return -1;
  // Blocks are expanded to four bytes a pixel before any use: that size is the image's, and it is capped.
  if (compression != BLOCK_COMPRESSION_NONE && ImageBytes(width, height, 4) < 0) return -1;
  // A file must hold the data it announces; nothing is allocated for data that is not there.
  if (RemainingStreamBytes(reader) < total) return -1;
  auto* pixels = static_cast<uint8_t*>(AllocTrackedMemory(total, "", 0));
  if (pixels == nullptr) return -1;
  if (!ReadStreamBytes(reader, pixels, total)) {
    FreeTrackedMemory(pixels);
    return -1;
  }
  if (compression != BLOCK_COMPRESSION_NONE) {
    MakeColorLayoutFromMasks(&layout, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u);
    layout.block_compression = compression;
    layout.bits_per_pixel = compression == BLOCK_COMPRESSION_DXT1 ? 4 : 8;
  }
  image->layout = layout;
  image->width = static_cast<int>(width);
  image->height = static_cast<int>(height);
  image->pitch = static_cast<int>(pitch);
  image->pixels = pixels;
  image->mip_count = static_cast<int>(mip_count);
  return 0;
}

}  // namespace tervalo
