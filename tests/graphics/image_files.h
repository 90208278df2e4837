// image_files.h -- small PNG, JPEG and BMP fixtures written from a colour function, and DDS files.
#pragma once

#include <jpeglib.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/image/image_fixtures.h"

namespace tervalo::testing {

using ColorAt = uint32_t (*)(int x, int y);  // 0x00RRGGBB

// Writes 8-bit RGB with no alpha and no interlace, one row at a time.
inline bool WritePngFile(const std::string& path, int width, int height, ColorAt color) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng jumps back here on an error. The structs and the file are released and false is
  // returned.
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // The row holds 3 bytes per pixel and is reused for every row.
  std::vector<png_byte> row(static_cast<size_t>(width) * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint32_t c = color(x, y);
      // The colour is split from 0x00RRGGBB into red, green and blue, in that order in memory.
      row[x * 3] = static_cast<png_byte>(c >> 16);
      row[x * 3 + 1] = static_cast<png_byte>(c >> 8);
      row[x * 3 + 2] = static_cast<png_byte>(c);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
  return true;
}

// Returns false only when the file cannot be opened. libjpeg's standard error manager ends the
// process on a fatal error instead of returning.
inline bool WriteJpegFile(const std::string& path, int width, int height, ColorAt color) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, file);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  // jpeg_set_defaults reads in_color_space, so the colour space must be set before it.
  jpeg_set_defaults(&cinfo);
  // Quality 100 with baseline tables keeps colours close, though JPEG stays lossy.
  jpeg_set_quality(&cinfo, 100, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<JSAMPLE> row(static_cast<size_t>(width) * 3);
  // jpeg_write_scanlines advances next_scanline, which ends the loop after the last row.
  while (cinfo.next_scanline < cinfo.image_height) {
    int y = static_cast<int>(cinfo.next_scanline);
    for (int x = 0; x < width; ++x) {
      uint32_t c = color(x, y);
      row[x * 3] = static_cast<JSAMPLE>(c >> 16);
      row[x * 3 + 1] = static_cast<JSAMPLE>(c >> 8);
      row[x * 3 + 2] = static_cast<JSAMPLE>(c);
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::fclose(file);
  return true;
}

// 24-bit bottom-up BMP.
inline bool WriteBmpFile(const std::string& path, int width, int height, ColorAt color) {
  // Each row is padded to a multiple of 4 bytes. For example, width 5 gives 15 bytes, rounded up
  // to 16.
  int pitch = (width * 3 + 3) & ~3;
  uint32_t data_size = static_cast<uint32_t>(pitch * height);
  // The 54 bytes are the 14-byte file header plus the 40-byte info header. The zero fill leaves
  // compression, padding and unused fields at 0.
  std::vector<uint8_t> bytes(54 + data_size, 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  bytes[0] = 'B';
  bytes[1] = 'M';
  // The total file size goes at offset 2, and the pixel data starts at offset 54.
  put32(2, 54 + data_size);
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(width));
  // A positive height marks the rows as stored bottom-up.
  put32(22, static_cast<uint32_t>(height));
  bytes[26] = 1;
  bytes[28] = 24;
  put32(34, data_size);
  for (int y = 0; y < height; ++y) {
    // Row y is stored at height - 1 - y, so the last row comes first in the file.
    uint8_t* row = &bytes[54 + static_cast<size_t>(height - 1 - y) * pitch];
    for (int x = 0; x < width; ++x) {
      uint32_t c = color(x, y);
      // Each BMP pixel is stored as blue, green, red.
      row[x * 3] = static_cast<uint8_t>(c);
      row[x * 3 + 1] = static_cast<uint8_t>(c >> 8);
      row[x * 3 + 2] = static_cast<uint8_t>(c >> 16);
    }
  }
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  // The write succeeds only if every byte is written.
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  std::fclose(file);
  return ok;
}

inline bool WriteDdsFile(const std::string& path, const test::DdsSpec& dds) {
  test::Bytes bytes = test::WriteDds(dds);
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  std::fclose(file);
  return ok;
}

// Block-compressed DDS fixtures: one colour block of two 5-6-5 end colours and 2-bit indices (pixel i of a row at
// bits 2i), with the alpha block DXT3 (4 bits a pixel) and DXT5 (two end alphas, 3-bit indices) put before it.
struct DxtBlock {
  uint16_t color0, color1;
  // Sixteen 2-bit indices, one for each pixel of the 4 x 4 block.
  uint32_t indices;
  uint64_t alpha;  // DXT3: the 64 bits as they stand; DXT5: end alphas in bits 0-15, the indices above them
};

inline bool WriteDxtDdsFile(const std::string& path, const char* fourcc, int width, int height,
                            const std::vector<DxtBlock>& blocks) {
  test::DdsSpec dds;
  dds.fourcc = test::FourCc(fourcc);
  dds.width = static_cast<uint32_t>(width);
  dds.height = static_cast<uint32_t>(height);
  // DXT1 carries no alpha block. Any other fourth character gets 8 alpha bytes before each colour
  // block, so fourcc needs at least 4 characters.
  bool with_alpha = fourcc[3] != '1';
  for (const DxtBlock& b : blocks) {
    if (with_alpha) {
      // The alpha is written least significant byte first.
      for (int i = 0; i < 8; ++i) dds.data.push_back(static_cast<uint8_t>(b.alpha >> (8 * i)));
    }
    // Each colour block is color0, color1 and then the indices, all little-endian.
    test::Put16(dds.data, b.color0);
    test::Put16(dds.data, b.color1);
    test::Put32(dds.data, b.indices);
  }
  return WriteDdsFile(path, dds);
}

}  // namespace tervalo::testing
