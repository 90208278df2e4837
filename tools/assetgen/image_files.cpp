// image_files.cpp -- PNG through libpng, JPEG through libjpeg, and BMP written by hand.
#include "image_files.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <png.h>

namespace assetgen {

namespace {

// Closes the file on every return path, the libpng error path included.
struct FileCloser {
  FILE* f;
  ~FileCloser() {
    if (f) std::fclose(f);
  }
};

// One canvas row as R, G, B bytes, the layout given to libpng and libjpeg here.
std::vector<unsigned char> RgbRow(const Canvas& c, int y) {
  std::vector<unsigned char> row(size_t(c.w) * 3);
  for (int x = 0; x < c.w; ++x) {
    uint32_t p = c.Get(x, y);
    row[size_t(x) * 3 + 0] = (p >> 16) & 255;
    row[size_t(x) * 3 + 1] = (p >> 8) & 255;
    row[size_t(x) * 3 + 2] = p & 255;
  }
  return row;
}

// Writes v as `bytes` little-endian bytes starting at offset `at`.
void PutLe(std::vector<unsigned char>& b, size_t at, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b[at + i] = (v >> (8 * i)) & 255;
}

}  // namespace

bool WritePng(const std::string& path, const Canvas& c) {
  FileCloser fc{std::fopen(path.c_str(), "wb")};
  if (!fc.f) {
    std::perror(path.c_str());
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // Rows and pointers are built before setjmp, so the error branch reached by longjmp still finds
  // them alive.
  std::vector<std::vector<unsigned char>> rows;
  for (int y = 0; y < c.h; ++y) rows.push_back(RgbRow(c, y));
  std::vector<png_bytep> pointers;
  for (auto& r : rows) pointers.push_back(r.data());
  // libpng reports a failure by a longjmp to here; the structs are freed and FileCloser closes the
  // file.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fprintf(stderr, "%s: PNG write failed\n", path.c_str());
    return false;
  }
  png_init_io(png, fc.f);
  png_set_IHDR(png, info, c.w, c.h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool WriteBmp(const std::string& path, const Canvas& c) {
  // BMP rows are padded to 4 bytes: width 5 needs 15 bytes and gets 16, and the padding stays 0
  // from the vector's fill.
  const size_t pitch = (size_t(c.w) * 3 + 3) & ~size_t(3);
  const size_t data = pitch * c.h;
  // 54 bytes: the 14-byte file header and the 40-byte information header.
  std::vector<unsigned char> b(54 + data, 0);
  b[0] = 'B';
  b[1] = 'M';
  PutLe(b, 2, uint32_t(b.size()), 4);
  PutLe(b, 10, 54, 4);
  PutLe(b, 14, 40, 4);
  PutLe(b, 18, uint32_t(c.w), 4);
  PutLe(b, 22, uint32_t(c.h), 4);  // bottom-up rows
  PutLe(b, 26, 1, 2);
  PutLe(b, 28, 24, 2);
  PutLe(b, 34, uint32_t(data), 4);
  // Resolution in pixels per metre, horizontal then vertical.
  PutLe(b, 38, 2835, 4);
  PutLe(b, 42, 2835, 4);
  for (int y = 0; y < c.h; ++y) {
    // A positive height means rows are stored bottom-up, so canvas row y goes to slot h - 1 - y,
    // each pixel as B, G, R.
    unsigned char* row = b.data() + 54 + pitch * (c.h - 1 - y);
    for (int x = 0; x < c.w; ++x) {
      uint32_t p = c.Get(x, y);
      row[x * 3 + 0] = p & 255;
      row[x * 3 + 1] = (p >> 8) & 255;
      row[x * 3 + 2] = (p >> 16) & 255;
    }
  }
  FileCloser fc{std::fopen(path.c_str(), "wb")};
  // A short write is reported like a failed open.
  if (!fc.f || std::fwrite(b.data(), 1, b.size(), fc.f) != b.size()) {
    std::perror(path.c_str());
    return false;
  }
  return true;
}

bool WriteJpeg(const std::string& path, const Canvas& c, int quality) {
  FileCloser fc{std::fopen(path.c_str(), "wb")};
  if (!fc.f) {
    std::perror(path.c_str());
    return false;
  }
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  // With the standard error manager a libjpeg error ends the process instead of returning here, so
  // once the file is open this function returns true.
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, fc.f);
  cinfo.image_width = JDIMENSION(c.w);
  cinfo.image_height = JDIMENSION(c.h);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  // quality on libjpeg's 0 to 100 scale, with baseline-compatible tables forced.
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  for (int y = 0; y < c.h; ++y) {
    std::vector<unsigned char> row = RgbRow(c, y);
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&cinfo, &r, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

// Chooses the writer by a case-sensitive suffix; JPEG is written at quality 90, and any other
// suffix, .jpeg included, fails.
bool WritePicture(const std::string& path, const Canvas& c) {
  auto ends = [&](const char* ext) {
    size_t n = std::strlen(ext);
    return path.size() >= n && path.compare(path.size() - n, n, ext) == 0;
  };
  if (ends(".png")) return WritePng(path, c);
  if (ends(".bmp")) return WriteBmp(path, c);
  if (ends(".jpg")) return WriteJpeg(path, c, 90);
  std::fprintf(stderr, "%s: unknown picture type\n", path.c_str());
  return false;
}

}  // namespace assetgen
