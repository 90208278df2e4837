// image_fixtures.h -- test-local byte streams and writers of small image files (PNG and JPEG through their
// libraries, BMP, TGA, DDS and BGRA bytes written in code).
#pragma once

#include <png.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "engine/file/file_table.h"
#include "engine/image/graph_image.h"
#include "support/byte_writer.h"

namespace tervalo::test {

using Bytes = std::vector<uint8_t>;

// A stream over a byte vector with the file layer's fread/fseek conventions.
struct ByteStream {
  // The whole content, and the read and write offset the callbacks share.
  Bytes data;
  int position = 0;
};

// The lambdas capture nothing, so they convert to the plain callbacks in StreamOps. The reader
// keeps only the pointer, so s must outlive it.
inline StreamReader MakeByteReader(ByteStream* s) {
  StreamOps ops{};
  ops.TellProc = [](void* p) { return static_cast<ByteStream*>(p)->position; };
  ops.SeekProc = [](void* p, int offset, int origin) {
    auto* s = static_cast<ByteStream*>(p);
    // Origin 0 is the start, 1 the current offset and any other value the end. A target past the
    // end is accepted; a negative one returns -1 and leaves the position unchanged.
    int64_t base = origin == 0 ? 0 : origin == 1 ? s->position : static_cast<int64_t>(s->data.size());
    int64_t target = base + offset;
    if (target < 0) return -1;
    s->position = static_cast<int>(target);
    return 0;
  };
  // Like fread, it returns the number of whole items read and leaves a partial trailing item
  // unread: with 10 bytes left, size 4 and count 3, two items (8 bytes) are copied.
  ops.ReadProc = [](void* buffer, unsigned size, unsigned count, void* p) {
    auto* s = static_cast<ByteStream*>(p);
    // A zero item size returns before the division by size below.
    if (size == 0) return 0;
    int64_t left = static_cast<int64_t>(s->data.size()) - s->position;
    // Also covers a position moved past the end by a seek.
    if (left <= 0) return 0;
    int64_t whole = left / size < count ? left / size : count;
    std::memcpy(buffer, s->data.data() + s->position, static_cast<size_t>(whole * size));
    s->position += static_cast<int>(whole * size);
    return static_cast<int>(whole);
  };
  ops.EndCheckProc = [](void* p) {
    auto* s = static_cast<ByteStream*>(p);
    return s->position >= static_cast<int>(s->data.size()) ? 1 : 0;
  };
  // The idle check always reports 1, and closing does nothing because the caller owns the
  // ByteStream.
  ops.IdleCheckProc = [](void*) { return 1; };
  ops.CloseProc = [](void*) { return 0; };
  return StreamReader{ops, s};
}

using Decoder = int (*)(StreamReader*, GraphImage*);

// Runs one decoder over the bytes from offset 0 into a zeroed record.
inline int DecodeBytes(Decoder decoder, const Bytes& bytes, GraphImage* image) {
  // The stream holds its own copy of the bytes and lives only for this call, so the decoder must
  // not keep the reader.
  ByteStream stream{bytes, 0};
  StreamReader reader = MakeByteReader(&stream);
  // Zeroing drops whatever the record held without freeing it, so pass a record that owns nothing.
  std::memset(image, 0, sizeof *image);
  return decoder(&reader, image);
}

using test_support::Put16;
using test_support::Put32;

// PNG through libpng's writer. rows hold the file's samples as they are stored (bit depths under 8 packed).
struct PngSpec {
  // The defaults describe one 8-bit RGB pixel, and rows must then hold height rows of the right
  // packed length.
  int width = 1, height = 1, colour_type = PNG_COLOR_TYPE_RGB, bit_depth = 8;
  bool interlaced = false;
  std::vector<png_color> palette;
  Bytes trns;               // palette alphas, or for grey/RGB the raw tRNS bytes
  png_color_16 trns_value{};  // grey or RGB transparent value when trns is empty and use_trns_value
  bool use_trns_value = false;
  std::vector<Bytes> rows;
};

// libpng reports errors by longjmp back to this setjmp, and the writer then returns an empty
// vector. Chunks are written in order: header, PLTE when a palette is given, tRNS, then image data
// and the end.
inline Bytes WritePng(const PngSpec& spec) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  // Each output piece is appended to out; no flush callback is needed for an in-memory target.
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t length) {
        auto* o = static_cast<Bytes*>(png_get_io_ptr(p));
        o->insert(o->end(), data, data + length);
      },
      nullptr);
  png_set_IHDR(png, info, spec.width, spec.height, spec.bit_depth, spec.colour_type,
               spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!spec.palette.empty()) {
    png_set_PLTE(png, info, spec.palette.data(), static_cast<int>(spec.palette.size()));
  }
  // Raw tRNS bytes take precedence; trns_value is used only when trns is empty and use_trns_value
  // is set.
  if (!spec.trns.empty()) {
    png_set_tRNS(png, info, spec.trns.data(), static_cast<int>(spec.trns.size()), nullptr);
  } else if (spec.use_trns_value) {
    png_set_tRNS(png, info, nullptr, 0, &spec.trns_value);
  }
  png_write_info(png, info);
  std::vector<png_bytep> rows;
  // libpng's row pointer type is non-const, hence the cast over the spec's rows.
  for (const Bytes& r : spec.rows) rows.push_back(const_cast<png_bytep>(r.data()));
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// JPEG through libjpeg's compressor; pixels are RGB triples or grey bytes, row by row.
inline Bytes WriteJpeg(int width, int height, int components, const Bytes& pixels, bool progressive = false,
                       int quality = 95) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  // This uses libjpeg's standard error manager, whose default error exit ends the process instead
  // of returning.
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // libjpeg allocates the output buffer and grows it as needed; it is copied out before destroying
  // the compressor and released with std::free afterwards.
  jpeg_mem_dest(&c, &buffer, &size);
  c.image_width = width;
  c.image_height = height;
  c.input_components = components;
  c.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  if (progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    // Rows are tightly packed: row n starts at n * width * components bytes.
    JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + static_cast<size_t>(c.next_scanline) * width * components);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  Bytes out(buffer, buffer + size);
  jpeg_destroy_compress(&c);
  std::free(buffer);
  return out;
}

// libjpeg's own decoder as the reference for the engine's JPEG glue: RGB or grey bytes, row by row.
inline Bytes DecodeJpegReference(const Bytes& file, int* width, int* height, int* components) {
  jpeg_decompress_struct d{};
  jpeg_error_mgr err{};
  d.err = jpeg_std_error(&err);
  jpeg_create_decompress(&d);
  // Decodes straight from the given bytes, with the same standard error manager as the writer.
  jpeg_mem_src(&d, file.data(), file.size());
  jpeg_read_header(&d, TRUE);
  jpeg_start_decompress(&d);
  *width = static_cast<int>(d.output_width);
  *height = static_cast<int>(d.output_height);
  *components = d.output_components;
  // The output is tightly packed, using libjpeg's own output size and component count.
  Bytes out(static_cast<size_t>(d.output_width) * d.output_height * d.output_components);
  while (d.output_scanline < d.output_height) {
    JSAMPROW row = out.data() + static_cast<size_t>(d.output_scanline) * d.output_width * d.output_components;
    jpeg_read_scanlines(&d, &row, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  return out;
}

// A BMP file: header fields and raw bytes behind them.
struct BmpSpec {
  int width = 1, height = 1, bits = 24;
  uint32_t compression = 0;
  uint32_t header_size = 40;
  uint32_t colours_used = 0;
  std::vector<uint32_t> palette;  // 0x00RRGGBB words
  std::vector<uint32_t> masks;    // written behind a 40-byte header, or inside a longer one
  Bytes pixel_data;
};

// The info header is built first so its size is known for the file header's offsets. 2835 pixels
// per metre is about 72 dpi, used for both directions.
inline Bytes WriteBmp(const BmpSpec& s) {
  Bytes header;
  Put32(header, s.header_size);
  Put32(header, static_cast<uint32_t>(s.width));
  Put32(header, static_cast<uint32_t>(s.height));
  Put16(header, 1);
  Put16(header, static_cast<uint32_t>(s.bits));
  Put32(header, s.compression);
  Put32(header, static_cast<uint32_t>(s.pixel_data.size()));
  Put32(header, 2835);
  Put32(header, 2835);
  Put32(header, s.colours_used);
  Put32(header, 0);
  // A longer header gets exactly four mask slots, zero-filled when fewer masks are given, and is
  // then resized to header_size. A 40-byte header has its masks appended after it.
  if (s.header_size > 40) {
    for (size_t i = 0; i < 4; ++i) Put32(header, i < s.masks.size() ? s.masks[i] : 0);
    header.resize(s.header_size, 0);
  } else {
    for (uint32_t m : s.masks) Put32(header, m);
  }
  for (uint32_t e : s.palette) Put32(header, e);
  // The pixel offset is 14 + header size (including the palette). For a 40-byte header and two
  // palette words it is 14 + 40 + 8 = 62.
  Bytes file = {'B', 'M'};
  Put32(file, static_cast<uint32_t>(14 + header.size() + s.pixel_data.size()));
  Put32(file, 0);
  Put32(file, static_cast<uint32_t>(14 + header.size()));
  file.insert(file.end(), header.begin(), header.end());
  file.insert(file.end(), s.pixel_data.begin(), s.pixel_data.end());
  return file;
}

struct TgaSpec {
  // Type 2 is uncompressed true-colour, and descriptor bit 0x20 puts the origin at the top left.
  int id_length = 0, map_type = 0, type = 2, map_first = 0, map_length = 0, map_entry_bits = 0;
  int x_origin = 0, y_origin = 0, width = 1, height = 1, depth = 24, descriptor = 0x20;
  Bytes colour_map;
  Bytes data;
  bool footer = false;
  uint32_t extension_offset = 0;
};

// The 18-byte header is little-endian, and id_length filler bytes of 0xEE follow it. The optional
// footer holds the extension offset, a zero developer offset and the 18-byte signature.
inline Bytes WriteTga(const TgaSpec& s) {
  Bytes f = {static_cast<uint8_t>(s.id_length), static_cast<uint8_t>(s.map_type), static_cast<uint8_t>(s.type)};
  Put16(f, static_cast<uint32_t>(s.map_first));
  Put16(f, static_cast<uint32_t>(s.map_length));
  f.push_back(static_cast<uint8_t>(s.map_entry_bits));
  Put16(f, static_cast<uint32_t>(s.x_origin));
  Put16(f, static_cast<uint32_t>(s.y_origin));
  Put16(f, static_cast<uint32_t>(s.width));
  Put16(f, static_cast<uint32_t>(s.height));
  f.push_back(static_cast<uint8_t>(s.depth));
  f.push_back(static_cast<uint8_t>(s.descriptor));
  for (int i = 0; i < s.id_length; ++i) f.push_back(0xEE);
  f.insert(f.end(), s.colour_map.begin(), s.colour_map.end());
  f.insert(f.end(), s.data.begin(), s.data.end());
  if (s.footer) {
    Put32(f, s.extension_offset);
    Put32(f, 0);
    const char* sig = "TRUEVISION-XFILE.";
    f.insert(f.end(), sig, sig + 18);  // with its zero byte
  }
  return f;
}

struct DdsSpec {
  uint32_t flags = 0x1007, height = 4, width = 4, pitch = 0, mip_count = 0;
  uint32_t format_flags = 0x4, fourcc = 0, rgb_bits = 0, masks[4] = {0, 0, 0, 0};
  uint32_t caps = 0x1000;
  Bytes data;
};

// Packs the first character into the low byte, matching the little-endian order the DDS writer
// uses; s must have at least four characters.
inline uint32_t FourCc(const char* s) {
  return static_cast<uint8_t>(s[0]) | static_cast<uint8_t>(s[1]) << 8 | static_cast<uint8_t>(s[2]) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[3])) << 24;
}

// After the magic comes the 124-byte header: size, flags, height, width, pitch, depth 0, mip count
// and 11 reserved words. Then the 32-byte pixel format (size, flags, fourcc, bit count, four
// masks), caps, and four zero words.
inline Bytes WriteDds(const DdsSpec& s) {
  Bytes f = {'D', 'D', 'S', ' '};
  Put32(f, 124);
  Put32(f, s.flags);
  Put32(f, s.height);
  Put32(f, s.width);
  Put32(f, s.pitch);
  Put32(f, 0);
  Put32(f, s.mip_count);
  for (int i = 0; i < 11; ++i) Put32(f, 0);
  Put32(f, 32);
  Put32(f, s.format_flags);
  Put32(f, s.fourcc);
  Put32(f, s.rgb_bits);
  for (uint32_t m : s.masks) Put32(f, m);
  Put32(f, s.caps);
  for (int i = 0; i < 4; ++i) Put32(f, 0);
  f.insert(f.end(), s.data.begin(), s.data.end());
  return f;
}

// An uncompressed 32-bit DDS layout by its masks: XRGB, or ARGB when `alpha_mask` is given.
inline DdsSpec Rgb32Dds(uint32_t width, uint32_t height, uint32_t alpha_mask) {
  DdsSpec s;
  s.width = width;
  s.height = height;
  // The two format flag values differ only by the bit set when an alpha mask is given.
  s.format_flags = alpha_mask != 0 ? 0x41 : 0x40;
  s.rgb_bits = 32;
  s.masks[0] = 0xFF0000;
  s.masks[1] = 0xFF00;
  s.masks[2] = 0xFF;
  s.masks[3] = alpha_mask;
  return s;
}

// Writes a 16-byte header (magic, channel_bits, width, height) followed by the pixel bytes as
// given.
inline Bytes WriteBgra(uint32_t channel_bits, int width, int height, const Bytes& pixels) {
  Bytes f = {'B', 'G', 'R', 'A'};
  Put32(f, channel_bits);
  Put32(f, static_cast<uint32_t>(width));
  Put32(f, static_cast<uint32_t>(height));
  f.insert(f.end(), pixels.begin(), pixels.end());
  return f;
}

// A layout made from channel masks, as a value.
inline ColorLayout LayoutFromMasks(int bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  ColorLayout l{};
  MakeColorLayoutFromMasks(&l, bits, r, g, b, a);
  return l;
}

// The pixel at (x, y) as an integer of the image's bytes per pixel.
inline uint32_t PixelAt(const GraphImage& image, int x, int y) {
  // Works like TestImage::Get: bytes above bytes_per_pixel stay 0, so the layout must have at most
  // 4 bytes per pixel.
  uint32_t v = 0;
  std::memcpy(&v, image.pixels + y * image.pitch + x * image.layout.bytes_per_pixel, image.layout.bytes_per_pixel);
  return v;
}

}  // namespace tervalo::test
