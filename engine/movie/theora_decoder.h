// theora_decoder.h -- one Ogg Theora movie: its page index, the decode thread and its stock of frames.
#pragma once

#include <ogg/ogg.h>
#include <theora/theora.h>

#include <cstdint>

#include "engine/file/file_table.h"
#include "engine/image/graph_image.h"
#include "engine/movie/yuv_tables.h"
#include "platform/kernel/sync.h"
#include "platform/kernel/thread.h"

namespace tervalo {

enum DecoderThreadState {
  DECODER_STATE_STOCK_FULL = 0,
  DECODER_STATE_DECODING = 1,
  DECODER_STATE_SEEKING = 2,
  DECODER_STATE_ENDED = 3,
  DECODER_STATE_PAUSED = 4,
};

struct OggPageIndexEntry {
  int32_t offset;
  int32_t first_frame;
  int32_t has_keyframe;
  int32_t frame_count;
};

// One frame of the stock. `in_use` is set only once the planes are complete.
struct DecodedFrameSlot {
  uint32_t in_use;
  uint32_t frame;
  uint8_t* y;
  uint8_t* u;
  uint8_t* v;
  int32_t y_width, y_height, y_stride;
  int32_t uv_width, uv_height, uv_stride;
};

struct TheoraFormatInfo {
  double fps;
  int32_t total_frames;
  int32_t width;
  int32_t height;
};

// The words shared by the two threads are read and written through atomic_ref (ShareLoad/ShareStore).
struct TheoraDecoder {
  int32_t thread_state;
  int32_t pause_request;
  int32_t quit_request;
  int32_t seek_request;
  int32_t seek_target;
  int32_t data_end;
  platform::THREAD_HANDLE thread;
  platform::EVENT_HANDLE wake;      // main -> decode thread: a request or the current frame changed
  platform::EVENT_HANDLE progress;  // decode thread -> main: its state or the stock changed
  platform::CRITICAL_SECTION stock_lock;
  int32_t stock_lock_ready;
  FileFunctionTable files;
  FileHandle file;
  ogg_sync_state sync;
  ogg_page page;
  ogg_stream_state stream;
  int32_t stream_ready;  // the stream state was initialised
  ogg_packet packet;
  theora_info info;
  theora_comment comment;
  theora_state state;
  int32_t state_ready;   // theora_decode_init succeeded
  int32_t serial;
  OggPageIndexEntry* index;
  int32_t index_count;
  int32_t index_capacity;
  uint8_t* keyframes;
  int32_t keyframe_capacity;
  int64_t total_frames;
  int32_t current_frame;
  int32_t position;       // the frame whose picture libtheora holds
  int32_t header_count;
  DecodedFrameSlot* stock;
  int32_t stock_size;
  GraphImage image;       // XRGB8888 of the picture region
  void* surface;          // no device surface exists here (see MakeTheoraYuvSurface)
  uint32_t fourcc;
  int32_t image_current;
  int32_t surface_current;
  // The header's picture region inside the coded frame, top-down.
  int32_t picture_x, picture_y, picture_width, picture_height;
};

inline constexpr int THEORA_STOCK_FRAMES = 10;

// `theora_found` (may be null) is set to 1 when the file holds a Theora stream, even one refused.
TheoraDecoder* OpenTheoraStream(const FileFunctionTable* table, FileHandle file, int stock_size,
                                int* theora_found = nullptr);
int CloseTheoraStream(TheoraDecoder* decoder);
int RequestTheoraSeek(TheoraDecoder* decoder, int frame);
int AdvanceTheoraFrame(TheoraDecoder* decoder, int frames);
int FetchTheoraFrame(TheoraDecoder* decoder, int want_image, int want_surface);
GraphImage* GetTheoraImage(TheoraDecoder* decoder);
void* GetTheoraSurface(TheoraDecoder* decoder);
int GetTheoraFramePosition(TheoraDecoder* decoder);
int QueryTheoraFormat(TheoraDecoder* decoder, TheoraFormatInfo* info);
void MakeTheoraYuvSurface(TheoraDecoder* decoder);

// Between the decoder's own files.
int FeedTheoraSync(TheoraDecoder* decoder, int bytes);
int DecodeTheoraFrames(TheoraDecoder* decoder, int count);
uint32_t RunTheoraWorker(void* argument);
YuvPlanes SlotPlanes(const DecodedFrameSlot& slot);

}  // namespace tervalo

#include <atomic>

namespace tervalo {

// The request and state words cross threads.
inline int32_t ShareLoad(int32_t& word) { return std::atomic_ref<int32_t>(word).load(); }
inline void ShareStore(int32_t& word, int32_t value) { std::atomic_ref<int32_t>(word).store(value); }

// Slot hand-over between the threads (the main thread converts from a slot the decode thread may drop).
void LockTheoraStock(TheoraDecoder* decoder);
void UnlockTheoraStock(TheoraDecoder* decoder);

}  // namespace tervalo
