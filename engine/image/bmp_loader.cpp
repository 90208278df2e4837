// bmp_loader.cpp -- decodes Windows bitmap files: palette images (plain and run-length) to 8-bit indices,
// 24- and 32-bit images as they are, and 1-bit, 16-bit and bit-field images converted to 24 bits.
#include <cstdlib>
#include <cstring>
#include <utility>

#include "engine/core/log.h"
#include "engine/core/tracked_memory.h"
#include "engine/image/image_loader.h"
#include "engine/image/loader_input.h"
#include "engine/image/pixel_access.h"

namespace tervalo {
namespace {

constexpr int BMP_FILE_HEADER_SIZE = 14;
constexpr int BMP_INFO_HEADER_SIZE = 40;
// V5 is the largest header in use; the bytes of a longer one are skipped.
constexpr int BMP_LONGEST_HEADER = 124;

struct BmpHeader {
  int width;
  int height;  // positive: bottom-up rows
  int bits;
  uint32_t compression;
  uint32_t masks[3];
};

struct BmpBuffers {
  uint8_t* data = nullptr;    // the file from the pixel data offset to its end
  uint8_t* pixels = nullptr;  // the output
  ~BmpBuffers() {
    FreeTrackedMemory(data);
    FreeTrackedMemory(pixels);
  }
};

int64_t FileRowBytes(int bits, int width) { return ((int64_t{bits} * width + 7) / 8 + 3) / 4 * 4; }

// Run-length codes into one byte per pixel; false when a run passes its row or the image, or the data end
// before the end-of-bitmap code.
bool DecodeRunLengths(const uint8_t* data, int64_t size, bool four_bit, const BmpHeader& h, int height,
                      uint8_t* out, int pitch) {
  bool bottom_up = h.height > 0;
  int64_t in = 0, row = 0;
  int64_t x = 0;
  auto put = [&](uint8_t value) {
    if (x >= h.width || row >= height) return false;
    int64_t out_row = bottom_up ? height - 1 - row : row;
    out[out_row * pitch + x] = value;
    ++x;
    return true;
  };
  while (true) {
    if (size - in < 2) return false;
    int n = data[in], v = data[in + 1];
    in += 2;
    if (n > 0) {
      for (int i = 0; i < n; ++i) {
        uint8_t value = four_bit ? static_cast<uint8_t>(i % 2 == 0 ? v >> 4 : v & 0xF) : static_cast<uint8_t>(v);
        if (!put(value)) return false;
      }
    } else if (v == 0) {
      ++row;
      x = 0;
    } else if (v == 1) {
      return true;
    } else if (v == 2) {
      if (size - in < 2) return false;
      x += data[in];
      row += data[in + 1];
      in += 2;
    } else {
      int64_t bytes = four_bit ? (v + 1) / 2 : v;
      if (size - in < bytes) return false;
      for (int i = 0; i < v; ++i) {
        uint8_t b = data[in + (four_bit ? i / 2 : i)];
        if (!put(four_bit ? static_cast<uint8_t>(i % 2 == 0 ? b >> 4 : b & 0xF) : b)) return false;
      }
      in += bytes + (bytes & 1);  // the next code starts at an even offset
    }
  }
}

// A channel of a bit-field pixel scaled to 0..255.
uint32_t ScaledChannel(uint32_t value, uint32_t mask) {
  if (mask == 0) return 0;
  int low = __builtin_ctz(mask);
  uint64_t max = mask >> low;
  return static_cast<uint32_t>(((value & mask) >> low) * 255 / max);
}

// 1-bit, 16-bit and bit-field rows into 24-bit blue, green, red pixels (what GDI's DIB section would hold).
void ConvertRowTo24(const BmpHeader& h, const ColorLayout& palette, const uint8_t* in, uint8_t* out) {
  for (int x = 0; x < h.width; ++x) {
    uint32_t rgb;
    if (h.bits == 1) {
      int index = (in[x / 8] >> (7 - x % 8)) & 1;
      rgb = LoadPaletteWord(palette.palette, index) & 0xFFFFFF;
    } else {
      uint32_t v = h.bits == 16 ? LoadPixel16(in + x * 2) : LoadPixel32(in + x * 4);
      rgb = ScaledChannel(v, h.masks[0]) << 16 | ScaledChannel(v, h.masks[1]) << 8 | ScaledChannel(v, h.masks[2]);
    }
    StorePixel24(out + x * 3, rgb);
  }
}

// The file's rows in output order (top first).
const uint8_t* FileRow(const uint8_t* data, const BmpHeader& h, int height, int64_t row_bytes, int y) {
  return data + (h.height > 0 ? int64_t{height} - 1 - y : y) * row_bytes;
}

}  // namespace

int DecodeBmpImage(StreamReader* reader, GraphImage* image) {
  int64_t file_size = RemainingStreamBytes(reader);
  uint8_t file_header[BMP_FILE_HEADER_SIZE];
  if (!ReadStreamBytes(reader, file_header, BMP_FILE_HEADER_SIZE) || file_header[0] != 'B' || file_header[1] != 'M') {
    return -1;
  }
  uint32_t data_offset = ReadLe32(file_header + 10);
  // The header's own size says where the colour table or the masks begin (V4 and V5 headers are longer).
  uint8_t info[BMP_LONGEST_HEADER] = {};
  if (!ReadStreamBytes(reader, info, 4)) return -1;
  uint32_t header_size = ReadLe32(info);
  if (header_size < BMP_INFO_HEADER_SIZE || header_size > file_size) return -1;
  int kept = header_size < BMP_LONGEST_HEADER ? static_cast<int>(header_size) : BMP_LONGEST_HEADER;
  if (!ReadStreamBytes(reader, info + 4, kept - 4)) return -1;
  if (reader->ops.SeekProc(reader->stream, BMP_FILE_HEADER_SIZE + static_cast<int>(header_size), 0) != 0) return -1;

  BmpHeader h{};
  h.width = static_cast<int32_t>(ReadLe32(info + 4));
  h.height = static_cast<int32_t>(ReadLe32(info + 8));
  h.bits = ReadLe16(info + 14);
  h.compression = ReadLe32(info + 16);
  uint32_t colours_used = ReadLe32(info + 32);
  if (h.width <= 0 || h.height == 0 || h.height == INT32_MIN) return -1;
  int height = std::abs(h.height);

  // Masks: bit fields from behind a 40-byte header or inside a longer one; 16-bit BI_RGB is 5-5-5.
  if (h.compression == BI_BITFIELDS) {
    if (h.bits != 16 && h.bits != 32) return -1;
    if (header_size >= 52) {
      for (int i = 0; i < 3; ++i) h.masks[i] = ReadLe32(info + 40 + 4 * i);
    } else {
      uint8_t masks[12];
      if (!ReadStreamBytes(reader, masks, 12)) return -1;
      for (int i = 0; i < 3; ++i) h.masks[i] = ReadLe32(masks + 4 * i);
    }
  } else if (h.bits == 16) {
    h.masks[0] = 0x7C00;
    h.masks[1] = 0x3E0;
    h.masks[2] = 0x1F;
  }

  ColorLayout layout{};
  MakePaletteColorLayout(&layout);
  if (h.bits == 1 || h.bits == 4 || h.bits == 8) {
    // The colour table holds the header's count of colours, or all 2^bits when it gives none.
    uint32_t most = 1u << h.bits;
    if (colours_used > most) return -1;
    uint32_t count = colours_used != 0 ? colours_used : most;
    if (!ReadStreamBytes(reader, layout.palette, int64_t{count} * 4)) return -1;
    for (uint32_t i = 0; i < count; ++i) layout.palette[i].reserved = 0;
  }

  bool rle8 = h.compression == BI_RLE8 && h.bits == 8;
  bool rle4 = h.compression == BI_RLE4 && h.bits == 4;
  bool plain = h.compression == BI_RGB;
  bool own_layout = plain && (h.bits == 8 || h.bits == 24 || h.bits == 32);
  bool converted = (plain && (h.bits == 1 || h.bits == 16)) || h.compression == BI_BITFIELDS;
  if (!rle8 && !rle4 && !(plain && h.bits == 4) && !own_layout && !converted) return -1;

  int64_t data_size = file_size - data_offset;
  if (data_offset > file_size || data_size <= 0 || data_size > IMAGE_BYTES_LIMIT) return -1;
  if (reader->ops.SeekProc(reader->stream, static_cast<int>(data_offset), 0) != 0) return -1;
  BmpBuffers b;
  b.data = static_cast<uint8_t*>(AllocTrackedMemory(data_size, "", 0));
  if (b.data == nullptr || !ReadStreamBytes(reader, b.data, data_size)) return -1;

  int64_t row_bytes = FileRowBytes(h.bits, h.width);
  int64_t pitch = 0;
  if (rle8 || rle4 || h.bits == 4) {
    pitch = (int64_t{h.width} + 3) / 4 * 4;
    if (ImageBytes(pitch, height, 1) < 0) return -1;
    if (rle8 || rle4) {
      b.pixels = static_cast<uint8_t*>(AllocTrackedMemoryZeroed(pitch * height, "", 0));
      if (b.pixels == nullptr) return -1;
      if (!DecodeRunLengths(b.data, data_size, rle4, h, height, b.pixels, static_cast<int>(pitch))) return -1;
    } else {
      if (row_bytes * height > data_size) return -1;
      b.pixels = static_cast<uint8_t*>(AllocTrackedMemoryZeroed(pitch * height, "", 0));
      if (b.pixels == nullptr) return -1;
      for (int y = 0; y < height; ++y) {
        const uint8_t* in = FileRow(b.data, h, height, row_bytes, y);
        for (int x = 0; x < h.width; ++x) {
          b.pixels[y * pitch + x] = static_cast<uint8_t>(x % 2 == 0 ? in[x / 2] >> 4 : in[x / 2] & 0xF);
        }
      }
    }
  } else if (own_layout) {
    if (ImageBytes(row_bytes, height, 1) < 0 || row_bytes * height > data_size) return -1;
    pitch = row_bytes;
    if (h.height > 0) {
      b.pixels = static_cast<uint8_t*>(AllocTrackedMemory(row_bytes * height, "", 0));
      if (b.pixels == nullptr) return -1;
      for (int y = 0; y < height; ++y) {
        std::memcpy(b.pixels + y * row_bytes, FileRow(b.data, h, height, row_bytes, y), row_bytes);
      }
    } else {
      std::swap(b.pixels, b.data);  // a top-down file's rows are the pixels
    }
    if (h.bits == 24) MakeRgb24ColorLayout(&layout);
    if (h.bits == 32) MakeArgb8ColorLayout(&layout);
  } else {
    pitch = (int64_t{h.width} * 3 + 3) / 4 * 4;
    if (ImageBytes(pitch, height, 1) < 0 || row_bytes * height > data_size) return -1;
    b.pixels = static_cast<uint8_t*>(AllocTrackedMemoryZeroed(pitch * height, "", 0));
    if (b.pixels == nullptr) {
      WriteLogText("２４ビットカラー化したグラフィックを格納するメモリ領域の確保に失敗しました\n");
      return -1;
    }
    for (int y = 0; y < height; ++y) {
      ConvertRowTo24(h, layout, FileRow(b.data, h, height, row_bytes, y), b.pixels + y * pitch);
    }
    MakeRgb24ColorLayout(&layout);
    std::memset(layout.palette, 0, sizeof layout.palette);
  }
  image->layout = layout;
  image->width = h.width;
  image->height = height;
  image->pitch = static_cast<int>(pitch);
  image->pixels = b.pixels;
  b.pixels = nullptr;
  return 0;
}

}  // namespace tervalo
