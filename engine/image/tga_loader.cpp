// tga_loader.cpp -- decodes TGA files (colour-mapped and true-colour, plain or run-length, 16/24/32 bits).
#include <cstring>

#include "engine/core/tracked_memory.h"
#include "engine/image/image_loader.h"
#include "engine/image/loader_input.h"

namespace tervalo {
namespace {

// Widths or heights above this are rejected before anything is allocated.
constexpr int TGA_SIZE_LIMIT = 8192;
constexpr int TGA_FOOTER_SIZE = 26;

// Every buffer of one decode; whatever is still held is freed on the way out.
struct TgaBuffers {
  uint8_t* decoded = nullptr;
  uint8_t* reordered = nullptr;
  uint8_t* colour_map = nullptr;
  uint8_t* data = nullptr;
  ~TgaBuffers() {
    FreeTrackedMemory(decoded);
    FreeTrackedMemory(reordered);
    FreeTrackedMemory(colour_map);
    FreeTrackedMemory(data);
  }
};

// A footer counts only when the last 26 bytes can be read, bytes 8..23 hold the TRUEVISION-XFILE
// signature and the first four bytes (the extension offset) are zero; otherwise packet data run to
// the end of the file.
bool HasFooter(StreamReader* reader) {
  uint8_t footer[TGA_FOOTER_SIZE];
  bool present = reader->ops.SeekProc(reader->stream, -TGA_FOOTER_SIZE, 2) == 0 &&
                 ReadStreamBytes(reader, footer, TGA_FOOTER_SIZE) &&
                 std::memcmp(footer + 8, "TRUEVISION-XFILE", 16) == 0 && ReadLe32(footer) == 0;
  // Rewinds to the start whatever the outcome, so the header read in DecodeTgaImage begins at byte
  // 0.
  reader->ops.SeekProc(reader->stream, 0, 0);
  return present;
}

void SetTgaLayout(ColorLayout* l, int bits) {
  std::memset(l, 0, sizeof *l);
  if (bits == 32) {
    MakeArgb8ColorLayout(l);
    return;
  }
  if (bits == 24) {
    MakeRgb24ColorLayout(l);
    return;
  }
  // 16-bit pixels are 5-5-5 with red highest: 0x7C00 is full red, 0x001F full blue, and bit 15 is
  // left as spare.
  l->bits_per_pixel = 16;
  l->bytes_per_pixel = 2;
  l->red_width = l->green_width = l->blue_width = 5;
  l->red_lowest_bit = 10;
  l->green_lowest_bit = 5;
  l->red_mask = 0x7C00;
  l->green_mask = 0x3E0;
  l->blue_mask = 0x1F;
  l->spare_mask = 0x8000;  // kept, but not alpha
}

// Reads the packet data from here to the footer (or the end). false when there is none or it cannot be read.
bool ReadPacketData(StreamReader* reader, bool footer, TgaBuffers* b, int64_t* size) {
  int64_t remaining = RemainingStreamBytes(reader);
  *size = remaining - (footer ? TGA_FOOTER_SIZE : 0);
  // A negative remaining count, or a footer that leaves no bytes before it, yields false.
  if (remaining < 0 || *size <= 0) return false;
  b->data = static_cast<uint8_t*>(AllocTrackedMemory(*size, "", 0));
  return b->data != nullptr && ReadStreamBytes(reader, b->data, *size);
}

// Run-length packets into pixel_count values of value_bytes each, mapped through map_value. false when the
// data end first or a packet passes the last pixel.
template <typename Store>
bool DecodePackets(const uint8_t* data, int64_t size, int64_t pixel_count, int value_bytes, Store store) {
  int64_t in = 0, written = 0;
  // Each header byte starts a packet of (h & 0x7F) + 1 pixels, 1..128; bit 7 set is a run that
  // repeats one value, clear is that many literal values. Example: 0x83 stores one value 4 times,
  // 0x02 stores the next three values in order.
  while (written < pixel_count) {
    if (in >= size) return false;
    uint8_t h = data[in++];
    int count = (h & 0x7F) + 1;
    // A packet that would overrun the image fails the decode rather than being cut short.
    if (written + count > pixel_count) return false;
    if (h & 0x80) {
      // A run needs only one value, however long it is; a literal packet needs count values.
      if (size - in < value_bytes) return false;
      for (int i = 0; i < count; ++i) store(written++, data + in);
      in += value_bytes;
    } else {
      if (size - in < int64_t{count} * value_bytes) return false;
      for (int i = 0; i < count; ++i, in += value_bytes) store(written++, data + in);
    }
  }
  return true;
}

}  // namespace

int DecodeTgaImage(StreamReader* reader, GraphImage* image) {
  bool footer = HasFooter(reader);
  uint8_t h[18];
  if (!ReadStreamBytes(reader, h, 18)) return -1;
  int id_length = h[0], map_type = h[1], type = h[2];
  int map_first = ReadLe16(h + 3), map_length = ReadLe16(h + 5), map_entry_bits = h[7];
  int width = ReadLe16(h + 12), height = ReadLe16(h + 14), depth = h[16], descriptor = h[17];
  // Types 1 and 9 are colour-mapped, 2 and 10 true-colour; 9 and 10 are the run-length variants,
  // which is what type >= 9 tests once other types are rejected.
  bool mapped = type == 1 || type == 9;
  // For mapped images the pixel size is the map entry size, since each stored index is one byte
  // replaced by its entry.
  int bits = mapped ? map_entry_bits : depth;
  if (type != 1 && type != 2 && type != 9 && type != 10) return -1;
  // Both image origin fields must be zero.
  if (ReadLe16(h + 8) != 0 || ReadLe16(h + 10) != 0) return -1;
  if (width > TGA_SIZE_LIMIT || height > TGA_SIZE_LIMIT) return -1;
  // Only 16, 24 and 32 bits are accepted, so a 15-bit map or true-colour image is rejected.
  if (bits != 16 && bits != 24 && bits != 32) return -1;
  int bytes = bits / 8;
  int64_t total = ImageBytes(width, height, bytes);
  if (total < 0) return -1;
  int64_t pixel_count = int64_t{width} * height;
  bool rle = type >= 9;
  // Descriptor bit 5 set means rows are stored top first; bit 4 set means each row runs right to
  // left.
  bool top_first = (descriptor & 0x20) != 0;
  bool right_to_left = (descriptor & 0x10) != 0;

  TgaBuffers b;
  // Skips the 18-byte header and the image ID field.
  if (reader->ops.SeekProc(reader->stream, 18 + id_length, 0) != 0) return -1;
  if (!mapped && map_type == 1) {
    // A true-colour file may still carry a colour map; it is skipped, with entries rounded up to
    // whole bytes (15 bits take 2).
    int skip = map_length * ((map_entry_bits + 7) / 8);
    if (reader->ops.SeekProc(reader->stream, skip, 1) != 0) return -1;
  }
  // Uncompressed data must be in the file before anything is allocated for it.
  if (!rle && RemainingStreamBytes(reader) < pixel_count * (mapped ? 1 : bytes)) return -1;
  b.decoded = static_cast<uint8_t*>(AllocTrackedMemory(total, "", 0));
  if (b.decoded == nullptr) return -1;

  if (mapped) {
    // Entries land at map_first..map_first + map_length - 1 of a zeroed 256-entry map; for example
    // first 10 and length 247 reach 257 and are rejected. Indices with no entry give zeroed
    // pixels.
    if (map_first + map_length > 256) return -1;  // the working map has 256 entries
    b.colour_map = static_cast<uint8_t*>(AllocTrackedMemoryZeroed(256 * bytes, "", 0));
    if (b.colour_map == nullptr) return -1;
    if (!ReadStreamBytes(reader, b.colour_map + map_first * bytes, int64_t{map_length} * bytes)) return -1;
    auto store = [&](int64_t i, const uint8_t* index) {
      std::memcpy(b.decoded + i * bytes, b.colour_map + *index * bytes, bytes);
    };
    if (!rle) {
      b.data = static_cast<uint8_t*>(AllocTrackedMemory(pixel_count, "", 0));
      if (b.data == nullptr || !ReadStreamBytes(reader, b.data, pixel_count)) return -1;
      for (int64_t i = 0; i < pixel_count; ++i) store(i, b.data + i);
    } else {
      int64_t size = 0;
      if (!ReadPacketData(reader, footer, &b, &size)) return -1;
      // Mapped packets carry 1-byte indices, so value_bytes is 1 here.
      if (!DecodePackets(b.data, size, pixel_count, 1, store)) return -1;
    }
  } else if (!rle) {
    if (!ReadStreamBytes(reader, b.decoded, total)) return -1;
  } else {
    int64_t size = 0;
    if (!ReadPacketData(reader, footer, &b, &size)) return -1;
    auto store = [&](int64_t i, const uint8_t* value) { std::memcpy(b.decoded + i * bytes, value, bytes); };
    if (!DecodePackets(b.data, size, pixel_count, bytes, store)) return -1;
  }

  uint8_t* pixels = b.decoded;
  // Rows are copied into a second buffer when stored bottom first or mirrored. Example: height 4,
  // bottom first: stored row 0 becomes output row 3.
  if (!top_first || right_to_left) {
    b.reordered = static_cast<uint8_t*>(AllocTrackedMemory(total, "", 0));
    if (b.reordered == nullptr) return -1;
    for (int r = 0; r < height; ++r) {
      int out_row = top_first ? r : height - 1 - r;
      for (int c = 0; c < width; ++c) {
        int out_column = right_to_left ? width - 1 - c : c;
        std::memcpy(b.reordered + (int64_t{out_row} * width + out_column) * bytes,
                    b.decoded + (int64_t{r} * width + c) * bytes, bytes);
      }
    }
    // The kept buffer goes to the image; nulling its TgaBuffers slot stops the destructor freeing
    // it, while the other buffers are still freed on return.
    pixels = b.reordered;
    b.reordered = nullptr;
  } else {
    b.decoded = nullptr;
  }
  SetTgaLayout(&image->layout, bits);
  image->width = width;
  image->height = height;
  // Rows are packed with no padding.
  image->pitch = width * bytes;
  image->pixels = pixels;
  return 0;
}

}  // namespace tervalo
