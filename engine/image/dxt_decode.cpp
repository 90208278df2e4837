// dxt_decode.cpp -- expands the DXT1..DXT5 blocks of a GraphImage into ARGB8888 pixels in place.
#include <cstring>

#include "engine/core/tracked_memory.h"
#include "engine/image/graph_image.h"
#include "engine/image/pixel_access.h"

namespace tervalo {
namespace {

// Channels are held as 0..255 values in 32-bit fields, so the weighted sums of two table entries
// below cannot overflow before they are divided.
struct Bgra {
  uint32_t blue, green, red, alpha;
};

// Blue is in the low 5 bits, green in the next 6 and red in the top 5, and each is scaled to
// 0..255 with truncation; for example, green 32 gives 32*255/63 = 129. Alpha is opaque.
Bgra Expand565(uint32_t c) {
  return Bgra{(c & 0x1F) * 255 / 31, ((c >> 5) & 0x3F) * 255 / 63, ((c >> 11) & 0x1F) * 255 / 31, 255};
}

// The colour half: four table entries and sixteen 2-bit indices.
void DecodeColourHalf(const uint8_t* half, bool dxt1, Bgra out[16]) {
  uint32_t c0 = LoadPixel16(half), c1 = LoadPixel16(half + 2);
  uint32_t indices = LoadPixel32(half + 4);
  Bgra table[4];
  table[0] = Expand565(c0);
  table[1] = Expand565(c1);
  const Bgra& e0 = table[0];
  const Bgra& e1 = table[1];
  // DXT2..DXT5 colour halves and DXT1 blocks with c0 > c1 (compared as raw 16-bit values) use four
  // opaque colours. Any other DXT1 block uses three colours plus a transparent entry.
  if (!dxt1 || c0 > c1) {
    // The two middle entries sit at thirds between the endpoints, truncated: red 255 and 0 give
    // 170 and 85.
    table[2] = Bgra{(2 * e0.blue + e1.blue) / 3, (2 * e0.green + e1.green) / 3, (2 * e0.red + e1.red) / 3, 255};
    table[3] = Bgra{(e0.blue + 2 * e1.blue) / 3, (e0.green + 2 * e1.green) / 3, (e0.red + 2 * e1.red) / 3, 255};
  } else {
    table[2] = Bgra{(e0.blue + e1.blue) / 2, (e0.green + e1.green) / 2, (e0.red + e1.red) / 2, 255};
    table[3] = table[2];
    table[3].alpha = 0;  // transparent, but keeps the average colour
  }
  // Pixel k takes bits 2k and 2k+1 of the index word, so pixel 0 is the lowest pair. The caller
  // places k row by row, four to a row.
  for (int k = 0; k < 16; ++k) out[k] = table[(indices >> (2 * k)) & 3];
}

void DecodeExplicitAlpha(const uint8_t* half, Bgra out[16]) {
  uint64_t bits;
  std::memcpy(&bits, half, 8);
  // Sixteen 4-bit alphas, with pixel k in bits 4k..4k+3. Multiplying by 17 maps 0..15 exactly onto
  // 0..255: 15 gives 255 and 8 gives 136.
  for (int k = 0; k < 16; ++k) out[k].alpha = static_cast<uint32_t>((bits >> (4 * k)) & 0xF) * 17;
}

void DecodeInterpolatedAlpha(const uint8_t* half, Bgra out[16]) {
  uint32_t a0 = half[0], a1 = half[1];
  uint32_t table[8] = {a0, a1};
  // With a0 > a1 there are six interpolated steps; a0 = 255 and a1 = 0 give table[2] = 6*255/7 =
  // 218.
  if (a0 > a1) {
    for (int i = 1; i <= 6; ++i) table[i + 1] = ((7 - i) * a0 + i * a1) / 7;
  } else {
    // Otherwise there are four steps in fifths, plus fixed entries 0 and 255.
    for (int i = 1; i <= 4; ++i) table[i + 1] = ((5 - i) * a0 + i * a1) / 5;
    table[6] = 0;
    table[7] = 255;
  }
  uint64_t bits = 0;
  // The 48 bits of 3-bit indices are assembled from six bytes, lowest byte first, so pixel k uses
  // bits 3k..3k+2.
  for (int i = 0; i < 6; ++i) bits |= uint64_t{half[2 + i]} << (8 * i);
  for (int k = 0; k < 16; ++k) out[k].alpha = table[(bits >> (3 * k)) & 7];
}

// Premultiplied colours divided back by alpha; quotients above 255 are clamped, transparent pixels are black.
void Unpremultiply(Bgra& p) {
  // Zero alpha would make the division below divide by zero.
  if (p.alpha == 0) {
    p.blue = p.green = p.red = 0;
    return;
  }
  // c*255 is at most 255*255, so it fits in 32 bits.
  auto divide = [&](uint32_t c) { uint32_t q = c * 255 / p.alpha; return q > 255 ? 255u : q; };
  p.blue = divide(p.blue);
  p.green = divide(p.green);
  p.red = divide(p.red);
}

}  // namespace

// Only whole 4x4 blocks are decoded, row of blocks by row, reading blocks back to back from the
// start of the buffer. If the size is negative or over INT32_MAX, or allocation fails, the
// function returns -1 and the image is left as it was.
int DecompressGraphImageBlocks(GraphImage* image) {
  int kind = image->layout.block_compression;
  if (kind == BLOCK_COMPRESSION_NONE) return 0;
  int64_t pitch = static_cast<int64_t>(image->width) * 4;
  if (image->width < 0 || image->height < 0 || pitch * image->height > INT32_MAX) return -1;
  // Columns and rows outside whole blocks stay 0.
  auto* pixels = static_cast<uint8_t*>(AllocTrackedMemoryZeroed(pitch * image->height, "", 0));
  if (pixels == nullptr) return -1;
  int block_bytes = kind == BLOCK_COMPRESSION_DXT1 ? 8 : 16;
  const uint8_t* block = image->pixels;
  // A width of 10 gives 2 block columns; pixel columns 8 and 9 keep the zero fill.
  for (int by = 0; by < image->height / 4; ++by) {
    for (int bx = 0; bx < image->width / 4; ++bx, block += block_bytes) {
      Bgra out[16];
      if (kind == BLOCK_COMPRESSION_DXT1) {
        DecodeColourHalf(block, true, out);
      } else {
        DecodeColourHalf(block + 8, false, out);
        // The DDS loader numbers kinds by the digit of the FourCC: kinds 2 and 3 carry 4-bit
        // alphas, and kinds 4 and 5 carry interpolated ones.
        if (kind <= BLOCK_COMPRESSION_DXT3) DecodeExplicitAlpha(block, out);
        else DecodeInterpolatedAlpha(block, out);
        // DXT2 and DXT4 store colours premultiplied by alpha.
        if (kind == BLOCK_COMPRESSION_DXT2 || kind == BLOCK_COMPRESSION_DXT4) {
          for (Bgra& p : out) Unpremultiply(p);
        }
      }
      for (int k = 0; k < 16; ++k) {
        // k / 4 is the row within the block and k % 4 the column.
        uint8_t* p = pixels + (4 * by + k / 4) * pitch + (4 * bx + k % 4) * 4;
        StorePixel32(p, out[k].blue | out[k].green << 8 | out[k].red << 16 | out[k].alpha << 24);
      }
    }
  }
  // The block buffer is freed only after every block has been decoded into the new one.
  FreeTrackedMemory(image->pixels);
  image->pixels = pixels;
  MakeArgb8ColorLayout(&image->layout);
  image->pitch = static_cast<int>(pitch);
  image->mip_count = 0;  // the further levels went with the old buffer
  return 0;
}

}  // namespace tervalo
