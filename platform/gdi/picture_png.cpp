// picture_png.cpp -- writes the last presented window picture as an 8-bit RGB PNG through libpng.
#include <png.h>

#include <cstdio>
#include <vector>

#include "platform/gdi/screen_output.h"

namespace tervalo::platform {

int WriteLastPresentedPictureAsPng(const char* path) {
  WindowPicture picture = GetLastPresentedPicture();
  // -1 before any present, because the picture's pixels are null until then.
  if (picture.pixels == nullptr || path == nullptr) return -1;
  FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return -1;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  // libpng jumps back here when a later write call fails, and this branch then frees the structs
  // and closes the file, returning -1.
  if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
    std::fclose(file);
    return -1;
  }
  png_init_io(png, file);
  // Only RGB is written; the pixels' top byte is dropped.
  png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // One buffer is reused for every row, three bytes a pixel.
  std::vector<png_byte> row(static_cast<size_t>(picture.width) * 3);
  for (int y = 0; y < picture.height; ++y) {
    const uint32_t* source = picture.pixels + static_cast<size_t>(y) * picture.width;
    for (int x = 0; x < picture.width; ++x) {
      // Red is in bits 16-23, green in 8-15 and blue in 0-7, so 0x00112233 is written as the bytes
      // 11 22 33.
      row[x * 3 + 0] = static_cast<png_byte>(source[x] >> 16);
      row[x * 3 + 1] = static_cast<png_byte>(source[x] >> 8);
      row[x * 3 + 2] = static_cast<png_byte>(source[x]);
    }
    png_write_row(png, row.data());
  }
  // Finishes the image before the struct is destroyed and the file is closed.
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
  return 0;
}

}  // namespace tervalo::platform
