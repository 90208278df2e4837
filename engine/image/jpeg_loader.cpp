// jpeg_loader.cpp -- decodes JPEG files into GraphImage records through libjpeg, reading from a StreamReader;
// the library's messages go to the log.
#include <cstdio>  // jpeglib.h needs FILE

#include <jerror.h>
#include <jpeglib.h>

#include <csetjmp>
#include <cstring>

#include "engine/core/log.h"
#include "engine/core/tracked_memory.h"
#include "engine/image/image_loader.h"
#include "engine/image/loader_input.h"

namespace tervalo {

// Size of the single input buffer each decode takes from the library's permanent pool; each call
// of FillJpegStreamBuffer reads at most this many bytes.
inline constexpr int JPEG_STREAM_BUFFER_SIZE = 4096;

// manager must stay the first member: the library only holds &manager in info->err, and
// ExitJpegOnError casts that pointer back to the whole trap to reach jump, which DecodeJpegImage
// arms with setjmp.
struct JpegErrorTrap {
  jpeg_error_mgr manager;
  jmp_buf jump;
};

// pub must stay the first member, because the library keeps only &pub in info->src and every
// callback below casts it back to this record. size is fixed when the source is attached, and
// reads stop there.
struct JpegStreamSource {
  jpeg_source_mgr pub;
  JOCTET* buffer;
  boolean start_of_file;
  StreamReader* reader;
  int size;  // the stream's end, counted from its start
};

// Installed as error_exit: the message goes through output_message, then control jumps back into
// DecodeJpegImage and never returns to the library.
[[noreturn]] void ExitJpegOnError(j_common_ptr info);
int AttachJpegStreamSource(j_decompress_ptr info, StreamReader* reader);
void InitJpegStreamSource(j_decompress_ptr info);
boolean FillJpegStreamBuffer(j_decompress_ptr info);
void SkipJpegStreamData(j_decompress_ptr info, long count);

namespace {

// Nothing to release here: the source record and its buffer live in the permanent pool, which
// jpeg_destroy_decompress frees.
void TermJpegStreamSource(j_decompress_ptr) {}

// Installed as output_message, so library warnings, such as the truncation warning below, and the
// final error text all reach the log.
void WriteJpegMessageToLog(j_common_ptr info) {
  char text[JMSG_LENGTH_MAX];
  (*info->err->format_message)(info, text);
  WriteLogFormat("JPEG: %s", text);  // the writer ends the line
}

// Everything one decode holds; the error return frees it.
struct JpegDecode {
  jpeg_decompress_struct info;
  JpegErrorTrap trap;
  // Non-null only between allocation and hand-over to the image; DecodeJpegImage frees whatever is
  // left here on either return path.
  uint8_t* pixels;
};

// Fills image only on success. On a -1 return, or a longjmp out of a library call, d->pixels may
// still hold a buffer for the caller to free.
int DecodeWithLibjpeg(JpegDecode* d, StreamReader* reader, GraphImage* image) {
  jpeg_decompress_struct* info = &d->info;
  jpeg_create_decompress(info);
  AttachJpegStreamSource(info, reader);
  jpeg_read_header(info, TRUE);
  // Only grey and colour output is copied; the size is checked before the library allocates for it.
  if (info->num_components != 1 && info->num_components != 3) return -1;
  // The header's size is checked before jpeg_start_decompress. For example, 20000 x 20000 x 3 is
  // 1.2e9 bytes, over the 2^28 cap, so the decode returns -1 before any large allocation.
  if (ImageBytes(info->image_width, info->image_height, info->num_components) < 0) return -1;
  jpeg_start_decompress(info);
  int components = info->output_components;
  // Checked again because the copy loop below handles only 1 or 3 output bytes per pixel.
  if (components != 1 && components != 3) return -1;
  // Rows are packed without padding. For example, a 641-pixel RGB row is 1923 bytes, and that
  // value becomes the pitch.
  int64_t stride = int64_t{info->output_width} * components;
  int64_t total = ImageBytes(info->output_width, info->output_height, components);
  if (total < 0) return -1;
  // One-row sample buffer from the image pool, released by the library together with the
  // decompress object.
  JSAMPARRAY row = (*info->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(info), JPOOL_IMAGE,
                                              static_cast<JDIMENSION>(stride), 1);
  d->pixels = static_cast<uint8_t*>(AllocTrackedMemory(total, "", 0));
  if (d->pixels == nullptr) return -1;
  while (info->output_scanline < info->output_height) {
    // Taken before jpeg_read_scanlines, which advances output_scanline.
    uint8_t* out = d->pixels + int64_t{info->output_scanline} * stride;
    jpeg_read_scanlines(info, row, 1);
    if (components == 1) {
      std::memcpy(out, row[0], static_cast<size_t>(stride));
    } else {
      // Swaps the first and third byte of each pixel, so a row the library delivers as R,G,B is
      // stored blue first.
      for (int64_t x = 0; x < stride; x += 3) {
        out[x] = row[0][x + 2];
        out[x + 1] = row[0][x + 1];
        out[x + 2] = row[0][x];
      }
    }
  }
  jpeg_finish_decompress(info);
  image->width = static_cast<int>(info->output_width);
  image->height = static_cast<int>(info->output_height);
  image->pitch = static_cast<int>(stride);
  if (components == 1) {
    MakeGrayColorLayout(&image->layout);
  } else {
    MakeRgb24ColorLayout(&image->layout);
  }
  image->pixels = d->pixels;
  // Cleared so the caller's FreeTrackedMemory(d.pixels) leaves alone the buffer that the image now
  // owns.
  d->pixels = nullptr;
  return 0;
}

}  // namespace

void ExitJpegOnError(j_common_ptr info) {
  (*info->err->output_message)(info);
  longjmp(reinterpret_cast<JpegErrorTrap*>(info->err)->jump, 1);
}

int AttachJpegStreamSource(j_decompress_ptr info, StreamReader* reader) {
  // The record and its buffer are allocated only on the first attach. A later attach on the same
  // object only refreshes the callbacks, the reader and the size.
  if (info->src == nullptr) {
    auto* source = static_cast<JpegStreamSource*>((*info->mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(info), JPOOL_PERMANENT, sizeof(JpegStreamSource)));
    source->buffer = static_cast<JOCTET*>((*info->mem->alloc_small)(reinterpret_cast<j_common_ptr>(info),
                                                                    JPOOL_PERMANENT, JPEG_STREAM_BUFFER_SIZE));
    info->src = &source->pub;
  }
  auto* source = reinterpret_cast<JpegStreamSource*>(info->src);
  source->pub.init_source = InitJpegStreamSource;
  source->pub.fill_input_buffer = FillJpegStreamBuffer;
  source->pub.skip_input_data = SkipJpegStreamData;
  source->pub.resync_to_restart = jpeg_resync_to_restart;
  source->pub.term_source = TermJpegStreamSource;
  source->reader = reader;
  int position = reader->ops.TellProc(reader->stream);
  int64_t remaining = RemainingStreamBytes(reader);
  // size is an absolute position. For example, attaching at 0 on a 5000-byte stream gives 5000. If
  // the end cannot be found, size equals the current position, and the first fill then finds no
  // bytes.
  source->size = remaining < 0 ? position : static_cast<int>(position + remaining);
  source->pub.bytes_in_buffer = 0;
  source->pub.next_input_byte = nullptr;
  return 0;
}

void InitJpegStreamSource(j_decompress_ptr info) {
  reinterpret_cast<JpegStreamSource*>(info->src)->start_of_file = TRUE;
}

boolean FillJpegStreamBuffer(j_decompress_ptr info) {
  auto* source = reinterpret_cast<JpegStreamSource*>(info->src);
  StreamReader* reader = source->reader;
  // Reads are bounded by the recorded end. For example, at position 4096 of 5000 the second fill
  // reads 904 bytes.
  int64_t n = int64_t{source->size} - reader->ops.TellProc(reader->stream);
  if (n > JPEG_STREAM_BUFFER_SIZE) n = JPEG_STREAM_BUFFER_SIZE;
  if (n > 0 && ReadStreamBytes(reader, source->buffer, n)) {
    source->pub.next_input_byte = source->buffer;
    source->pub.bytes_in_buffer = static_cast<size_t>(n);
    source->start_of_file = FALSE;
    return TRUE;
  }
  // A stream that yields no data before the first fill ends the decode: ERREXIT goes through
  // ExitJpegOnError and does not return.
  if (source->start_of_file) ERREXIT(info, JERR_INPUT_EMPTY);
  // A file cut short ends with a fake end-of-image marker: the library finishes with what it has.
  WARNMS(info, JWRN_JPEG_EOF);
  source->buffer[0] = 0xFF;
  source->buffer[1] = JPEG_EOI;
  source->pub.next_input_byte = source->buffer;
  source->pub.bytes_in_buffer = 2;
  source->start_of_file = FALSE;
  return TRUE;
}

void SkipJpegStreamData(j_decompress_ptr info, long count) {
  auto* source = reinterpret_cast<JpegStreamSource*>(info->src);
  if (count <= 0) return;
  // Whole buffers are discarded and refilled until the remaining count lies inside the current
  // buffer.
  while (count > static_cast<long>(source->pub.bytes_in_buffer)) {
    count -= static_cast<long>(source->pub.bytes_in_buffer);
    FillJpegStreamBuffer(info);
  }
  source->pub.next_input_byte += count;
  source->pub.bytes_in_buffer -= static_cast<size_t>(count);
}

int DecodeJpegImage(StreamReader* reader, GraphImage* image) {
  JpegDecode d;
  // Zeroing leaves src and pixels null. Attach then allocates a fresh source, and the error path
  // frees nothing when it is reached before the pixel allocation.
  std::memset(&d, 0, sizeof d);
  d.info.err = jpeg_std_error(&d.trap.manager);
  d.trap.manager.error_exit = ExitJpegOnError;
  d.trap.manager.output_message = WriteJpegMessageToLog;
  // After a longjmp the handler reaches the decode record only through this volatile pointer.
  JpegDecode* volatile held = &d;
  if (setjmp(d.trap.jump)) {
    jpeg_destroy_decompress(&held->info);
    FreeTrackedMemory(held->pixels);
    // On failure the image record is left all zero, as the decoder contract requires.
    std::memset(image, 0, sizeof *image);
    return -1;
  }
  int result = DecodeWithLibjpeg(&d, reader, image);
  // After success d.pixels is null, so this free only releases a buffer left behind by a -1
  // return.
  jpeg_destroy_decompress(&d.info);
  FreeTrackedMemory(d.pixels);
  if (result != 0) std::memset(image, 0, sizeof *image);
  return result;
}

}  // namespace tervalo
