// bgra_loader.cpp -- decodes the engine's raw "BGRA" images (8 or 16 bits per channel) into ARGB8888.
#include <cstring>

#include "engine/core/tracked_memory.h"
#include "engine/image/image_loader.h"
#include "engine/image/loader_input.h"
#include "engine/image/pixel_access.h"

namespace tervalo {

// The 16-byte header holds the magic "BGRA", a channel-bit word, the width and the height, each
// little-endian. On success it returns 0 and fills image with a 32-bit ARGB buffer; on any failure
// it returns -1.
int DecodeBgraImage(StreamReader* reader, GraphImage* image) {
  uint8_t header[16];
  if (!ReadStreamBytes(reader, header, 16) || std::memcmp(header, "BGRA", 4) != 0) return -1;
  uint32_t channel_bits = ReadLe32(header + 4);
  if (channel_bits != 0x08080808u && channel_bits != 0x10101010u) return -1;
  int width = static_cast<int>(ReadLe32(header + 8));
  int height = static_cast<int>(ReadLe32(header + 12));
  bool wide = channel_bits == 0x10101010u;
  int64_t bytes = ImageBytes(width, height, 4);
  // ImageBytes gives a negative result for sizes it rejects, and that ends the decode.
  if (bytes < 0) return -1;
  // The file must hold every pixel before the buffer is made.
  int64_t remaining = RemainingStreamBytes(reader);
  // A 16-bit file stores 8 bytes per pixel, so it must hold twice the output size.
  if (remaining < (wide ? bytes * 2 : bytes)) return -1;
  // The output always uses 4 bytes per pixel, so an 8-bit file is read straight into it.
  auto* pixels = static_cast<uint8_t*>(AllocTrackedMemory(bytes, "", 0));
  if (pixels == nullptr) return -1;
  if (!wide) {
    if (!ReadStreamBytes(reader, pixels, bytes)) {
      FreeTrackedMemory(pixels);
      return -1;
    }
  } else {
    // A 16-bit file is read one row at a time through this 8-byte-per-pixel scratch row, which is
    // freed on every exit.
    auto* row = static_cast<uint8_t*>(AllocTrackedMemory(int64_t{width} * 8, "", 0));
    if (row == nullptr) {
      FreeTrackedMemory(pixels);
      return -1;
    }
    for (int y = 0; y < height; ++y) {
      if (!ReadStreamBytes(reader, row, int64_t{width} * 8)) {
        FreeTrackedMemory(row);
        FreeTrackedMemory(pixels);
        return -1;
      }
      for (int x = 0; x < width; ++x) {
        const uint8_t* p = row + x * 8;
        // The high byte of each little-endian 16-bit channel: blue, green, red, alpha.
        uint32_t v = p[1] | p[3] << 8 | p[5] << 16 | static_cast<uint32_t>(p[7]) << 24;
        StorePixel32(pixels + (int64_t{y} * width + x) * 4, v);
      }
    }
    FreeTrackedMemory(row);
  }
  // The image takes ownership of the buffer. Rows are packed with no padding, so pitch is width *
  // 4.
  image->pixels = pixels;
  image->width = width;
  image->height = height;
  image->pitch = width * 4;
  // These fields end up the same as the ones MakeArgb8ColorLayout sets: blue at 0, green at 8, red
  // at 16 and 8-bit alpha at 24.
  MakeRgb24ColorLayout(&image->layout);
  image->layout.bits_per_pixel = 32;
  image->layout.bytes_per_pixel = 4;
  image->layout.alpha_width = 8;
  image->layout.alpha_lowest_bit = 24;
  image->layout.alpha_mask = 0xFF000000u;
  return 0;
}

}  // namespace tervalo
