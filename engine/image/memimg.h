// memimg.h -- the software image: views on a shared, reference-counted body of pixels, and soft-image handles.
#pragma once

#include <cstdint>

#include "engine/core/rect.h"
#include "engine/image/color_layout.h"

namespace tervalo {

inline constexpr int32_t MEMIMG_MAGIC = 0x12345678;

enum MemImgFormat {
  MEMIMG_FORMAT_RGB565 = 0,    // 2 bytes; 4 with alpha (alpha in bits 16-23)
  MEMIMG_FORMAT_XRGB8888 = 1,  // 4 bytes; alpha in bits 24-31 with the alpha flag
  MEMIMG_FORMAT_MONO8 = 2,     // one 8-bit channel
  MEMIMG_FORMAT_MONO16 = 3,    // one 16-bit channel
};

// Bytes of the run table (see memimg_transfer.h): the top two bits give the kind, the low six the length - 1.
inline constexpr uint8_t RUN_KIND_CLEAR = 0x00;
inline constexpr uint8_t RUN_KIND_OPAQUE = 0x40;
inline constexpr uint8_t RUN_KIND_PARTIAL = 0x80;
inline constexpr uint8_t RUN_END_OF_LINE = 0xC0;

struct MemImgBody {
  int32_t reference_count;
  int32_t width;
  int32_t height;
  int32_t pitch;
  int32_t pitch_shift;         // log2 of the pitch when it is a power of two, else -1
  const ColorLayout* layout;   // shared standard layout; never owned by the body
  uint32_t transparent_color;  // raw pixel value in this body's format
  int32_t format;              // MemImgFormat
  int32_t palette_flag;        // pixels are 8-bit indices into palette
  int32_t palette_entries_used;
  int32_t alpha_flag;
  int32_t premultiplied_valid;
  int32_t run_table_valid;
  int32_t pixels_owned_by_caller;
  // 256 converted entries: uint16_t 5-6-5 words for MEMIMG_FORMAT_RGB565, uint32_t 0x00RRGGBB otherwise.
  void* palette;
  void* palette_copy;  // second 1024 bytes of the palette's 2048-byte block
  uint8_t* pixel_memory;
  uint8_t* premultiplied_memory;  // null unless created with the extra buffers and alpha
  uint8_t* run_table_memory;      // null unless created with the extra buffers
};

struct MEMIMG {
  int32_t magic;  // MEMIMG_MAGIC while valid
  int32_t width;
  int32_t height;
  uint8_t* pixels;                // the view's top-left pixel inside the body
  uint8_t* premultiplied_pixels;  // same place in the premultiplied copy, or null
  MemImgBody* body;
};

int CreateMemImg(MEMIMG* view, int width, int height, int pitch, uint32_t transparent_color, int format,
                 int palette_flag, int alpha_flag, int extra_buffers_flag, void* caller_pixels);
// A plain image in `format` (a MemImgFormat), or with -1 in the screen's: RGB565 on a 16-bit screen, else
// XRGB8888. Any other value is refused.
int CreateScreenMemImg(MEMIMG* view, int width, int height, int format);
// Where the screen's colour depth comes from: the screen lives above this room, so graphics hands its own
// answer down when it starts. Without one the depth is 16, as before any screen mode is set.
void SetScreenColorBitsSource(int (*source)());
void MakeMemImgView(MEMIMG* view, const MEMIMG* source, int x, int y, int width, int height);
int IsMemImgValid(const MEMIMG* view);
void ReleaseMemImg(MEMIMG* view);
int CopyMemImg(MEMIMG* destination, const MEMIMG* source, const RECT* source_rect, int destination_x,
               int destination_y);
void WipeMemImg(MEMIMG* view, const RECT* rect, uint32_t value);
const ColorLayout* GetMemImgColorLayout(int format, int alpha_flag, int palette_flag);

// Soft-image handles (HANDLE_KIND_SOFT_IMAGE): nothing in this build creates one; they are only deleted.
int DeleteSoftImage(int handle);
int DeleteAllSoftImages();
int TerminateSoftImages();

}  // namespace tervalo
