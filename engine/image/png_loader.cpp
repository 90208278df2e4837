// png_loader.cpp -- decodes PNG files into GraphImage records through libpng, reading from a StreamReader.
#include <png.h>

#include <csetjmp>
#include <cstring>

#include "engine/core/log.h"
#include "engine/core/tracked_memory.h"
#include "engine/image/image_loader.h"
#include "engine/image/loader_input.h"

namespace tervalo {

// libpng's I/O pointer: the stream and its size from where decoding starts.
struct PngStreamSource {
  StreamReader* reader;
  int size;
};

int AttachPngReadStream(png_structp png, PngStreamSource* source, StreamReader* reader);
void ReadPngStreamData(png_structp png, png_bytep buffer, png_size_t length);

namespace {

// Everything one decode holds, so that the error return can free it whatever step failed.
struct PngDecode {
  png_structp png = nullptr;
  png_infop info = nullptr;
  png_bytepp rows = nullptr;  // tracked
  uint8_t* pixels = nullptr;  // tracked
  PngStreamSource source{};

  void Release() {
    FreeTrackedMemory(rows);
    FreeTrackedMemory(pixels);
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    rows = nullptr;
    pixels = nullptr;
  }
};

// libpng's messages go to the log; an error returns to the decoder through the jump buffer.
void ReportPngError(png_structp png, png_const_charp message) {
  WriteLogFormat("PNG: %s", message);
  png_longjmp(png, 1);
}

void ReportPngWarning(png_structp, png_const_charp message) { WriteLogFormat("PNG: %s", message); }

// Channels are the same 8-bit value; the second byte of grey-alpha pixels is carried but not alpha.
void MakeGreyAlphaLayout(ColorLayout* l) {
  MakeColorLayoutFromMasks(l, 16, 0xFF, 0xFF, 0xFF, 0);
}

int DecodeWithLibpng(PngDecode* d, StreamReader* reader, GraphImage* image) {
  AttachPngReadStream(d->png, &d->source, reader);
  png_set_sig_bytes(d->png, 0);
  png_read_info(d->png, d->info);
  png_uint_32 width = 0, height = 0;
  int bit_depth = 0, colour_type = 0, interlace = 0;
  png_get_IHDR(d->png, d->info, &width, &height, &bit_depth, &colour_type, &interlace, nullptr, nullptr);
  png_set_strip_16(d->png);
  png_set_packing(d->png);
  png_set_packswap(d->png);
  bool expand = false;
  if ((colour_type == PNG_COLOR_TYPE_GRAY && bit_depth <= 8) || png_get_valid(d->png, d->info, PNG_INFO_tRNS)) {
    png_set_expand(d->png);
    expand = true;
  }
  png_set_bgr(d->png);
  png_set_interlace_handling(d->png);
  png_read_update_info(d->png, d->info);

  size_t row_bytes = png_get_rowbytes(d->png, d->info);
  if (ImageBytes(static_cast<int64_t>(row_bytes), height, 1) < 0) return -1;
  if (int64_t{height} * static_cast<int64_t>(sizeof(png_bytep)) > IMAGE_BYTES_LIMIT) return -1;
  int64_t total = static_cast<int64_t>(row_bytes) * height;
  d->rows = static_cast<png_bytepp>(AllocTrackedMemory(int64_t{height} * sizeof(png_bytep), "", 0));
  if (d->rows == nullptr) return -1;
  // The rows are decoded straight into the image's own pixels: no second buffer to fill and copy.
  d->pixels = static_cast<uint8_t*>(AllocTrackedMemory(total, "", 0));
  if (d->pixels == nullptr) return -1;
  for (png_uint_32 i = 0; i < height; ++i) d->rows[i] = d->pixels + i * row_bytes;
  png_read_image(d->png, d->rows);
  FreeTrackedMemory(d->rows);
  d->rows = nullptr;
  png_read_end(d->png, nullptr);

  ColorLayout& l = image->layout;
  if (colour_type == PNG_COLOR_TYPE_PALETTE && !expand) {
    MakePaletteColorLayout(&l);
    png_colorp palette = nullptr;
    int count = 0;
    if (png_get_PLTE(d->png, d->info, &palette, &count) & PNG_INFO_PLTE) {
      for (int i = 0; i < count && i < 256; ++i) {
        l.palette[i] = PaletteEntry{palette[i].blue, palette[i].green, palette[i].red, 0};
      }
    }
  } else if (colour_type != PNG_COLOR_TYPE_GRAY && colour_type != PNG_COLOR_TYPE_GRAY_ALPHA) {
    MakeRgb24ColorLayout(&l);
    if (png_get_channels(d->png, d->info) == 4) {
      l.bits_per_pixel = 32;
      l.bytes_per_pixel = 4;
      l.alpha_width = 8;
      l.alpha_lowest_bit = 24;
      l.alpha_mask = 0xFF000000u;
    }
  } else if (row_bytes / 2 < width) {
    MakeGrayColorLayout(&l);
  } else {
    MakeGreyAlphaLayout(&l);
  }
  image->width = static_cast<int>(width);
  image->height = static_cast<int>(height);
  image->pitch = static_cast<int>(row_bytes);
  image->pixels = d->pixels;
  d->pixels = nullptr;
  return 0;
}

}  // namespace

int AttachPngReadStream(png_structp png, PngStreamSource* source, StreamReader* reader) {
  source->reader = reader;
  int64_t size = RemainingStreamBytes(reader);
  source->size = static_cast<int>(size < 0 ? 0 : size + reader->ops.TellProc(reader->stream));
  png_set_read_fn(png, source, ReadPngStreamData);
  return 0;
}

void ReadPngStreamData(png_structp png, png_bytep buffer, png_size_t length) {
  auto* source = static_cast<PngStreamSource*>(png_get_io_ptr(png));
  StreamReader* reader = source->reader;
  int64_t left = int64_t{source->size} - reader->ops.TellProc(reader->stream);
  if (left < static_cast<int64_t>(length) || !ReadStreamBytes(reader, buffer, static_cast<int64_t>(length))) {
    png_error(png, "Read Error");
  }
}

int DecodePngImage(StreamReader* reader, GraphImage* image) {
  PngDecode d;
  d.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, ReportPngError, ReportPngWarning);
  if (d.png == nullptr) return -1;
  d.info = png_create_info_struct(d.png);
  if (d.info == nullptr) {
    d.Release();
    return -1;
  }
  // The library refuses sides whose rows alone would pass the cap, before it allocates for them.
  png_set_user_limits(d.png, static_cast<png_uint_32>(IMAGE_BYTES_LIMIT / 8), static_cast<png_uint_32>(IMAGE_BYTES_LIMIT / 8));
  // Ancillary chunks other than tRNS change nothing here, and the library reads a text chunk whole into a
  // buffer of the size its length claims, zeroed: a flipped length byte cost 1-2 GB and seconds. Skipped,
  // they are read past in small pieces, so a damaged length ends at the end of the stream. A chunk still
  // read can hold no more than the stream has left.
  static const png_byte kIgnored[] = "tEXt\0zTXt\0iTXt\0iCCP\0sPLT\0eXIf\0pCAL\0sCAL\0bKGD\0hIST\0pHYs\0sBIT\0tIME\0"
                                     "gAMA\0cHRM\0sRGB\0oFFs\0";
  png_set_keep_unknown_chunks(d.png, PNG_HANDLE_CHUNK_NEVER, kIgnored, static_cast<int>(sizeof kIgnored / 5));
  const int64_t left = RemainingStreamBytes(reader);
  png_set_chunk_malloc_max(d.png, static_cast<png_alloc_size_t>(left > 0 && left < IMAGE_BYTES_LIMIT ? left : IMAGE_BYTES_LIMIT));
  PngDecode* volatile held = &d;
  if (setjmp(png_jmpbuf(d.png))) {
    held->Release();
    std::memset(image, 0, sizeof *image);
    return -1;
  }
  int result = DecodeWithLibpng(&d, reader, image);
  d.Release();
  if (result != 0) std::memset(image, 0, sizeof *image);
  return result;
}

}  // namespace tervalo
