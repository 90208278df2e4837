// theora_open.cpp -- opening a Theora movie: headers, the page index, the stock; closing it again.
#include <cstring>
#include <string>

#include "engine/core/log.h"
#include "engine/core/tracked_memory.h"
#include "engine/movie/theora_api.h"
#include "engine/movie/theora_decoder.h"

namespace tervalo {

namespace {

// Larger pictures are refused before libtheora allocates for them (a hostile header could ask for terabytes).
constexpr int64_t kMaxCodedPixels = 4096LL * 4096;
constexpr int kGrowStep = 1000;

// Offers pages to the stream search; 1 when the Theora stream and its first header were found.
bool TryBeginningPage(TheoraDecoder* d) {
  ogg_stream_state candidate;
  if (ogg_stream_init(&candidate, ogg_page_serialno(&d->page)) != 0) return false;
  ogg_stream_pagein(&candidate, &d->page);
  ogg_packet packet;
  if (ogg_stream_packetout(&candidate, &packet) == 1 &&
      theora_lib.theora_decode_header(&d->info, &d->comment, &packet) >= 0) {
    d->serial = ogg_page_serialno(&d->page);
    d->header_count = 1;
    d->stream = candidate;
    d->stream_ready = 1;
    return true;
  }
  ogg_stream_clear(&candidate);
  return false;
}

int ReadTheoraHeaders(TheoraDecoder* d) {
  bool searching = true;
  while (searching) {
    if (ogg_sync_pageout(&d->sync, &d->page) != 1) {
      if (FeedTheoraSync(d, 4096) <= 0) break;
      continue;
    }
    if (ogg_page_bos(&d->page) == 0) {
      if (d->stream_ready) ogg_stream_pagein(&d->stream, &d->page);
      searching = false;
    } else if (d->stream_ready == 0 && TryBeginningPage(d)) {
      searching = false;
    }
  }
  if (d->stream_ready == 0) return -1;
  while (d->header_count < 3) {
    int got = ogg_stream_packetout(&d->stream, &d->packet);
    if (got < 0) return -1;
    if (got == 1) {
      if (theora_lib.theora_decode_header(&d->info, &d->comment, &d->packet) < 0) return -1;
      ++d->header_count;
    } else if (ogg_sync_pageout(&d->sync, &d->page) == 1) {
      ogg_stream_pagein(&d->stream, &d->page);
    } else if (FeedTheoraSync(d, 4096) <= 0) {
      return -1;
    }
  }
  return 1;
}

template <typename T>
bool Grow(T** block, int32_t* capacity, int64_t needed) {
  if (needed <= *capacity) return true;
  int64_t bigger = static_cast<int64_t>(*capacity) + kGrowStep;
  if (bigger > 0x7FFFFFFF / static_cast<int64_t>(sizeof(T))) return false;
  void* grown = ReallocTrackedMemory(*block, bigger * static_cast<int64_t>(sizeof(T)), __FILE__, __LINE__);
  if (grown == nullptr) return false;
  *block = static_cast<T*>(grown);
  *capacity = static_cast<int32_t>(bigger);
  return true;
}

// Walks the whole file once, noting for each page on which frames complete where it starts and which
// frames are keyframes. -1 when memory runs out.
int IndexTheoraPages(TheoraDecoder* d) {
  int64_t running = 0;
  int32_t page_offset = 0;
  bool new_page = false;
  for (;;) {
    int got;
    while ((got = ogg_stream_packetout(&d->stream, &d->packet)) != 1) {
      if (got < 0) continue;  // a hole: the next packet follows
      if (ogg_sync_pageout(&d->sync, &d->page) == 1) {
        new_page = true;
        page_offset = static_cast<int32_t>(running);
        running += d->page.header_len + d->page.body_len;
        ogg_stream_pagein(&d->stream, &d->page);
      } else if (FeedTheoraSync(d, 4096) <= 0) {
        return 0;
      }
    }
    int key = theora_lib.theora_packet_iskeyframe(&d->packet);
    if (key < 0) continue;
    if (new_page || d->index_count == 0) {
      if (!Grow(&d->index, &d->index_capacity, static_cast<int64_t>(d->index_count) + 1)) return -1;
      d->index[d->index_count++] = OggPageIndexEntry{page_offset, static_cast<int32_t>(d->total_frames), 0, 0};
      new_page = false;
    }
    if (d->total_frames >= 0x7FFFFFFF) return 0;
    if (!Grow(&d->keyframes, &d->keyframe_capacity, d->total_frames + 1)) return -1;
    d->keyframes[d->total_frames] = key == 1 ? 1 : 0;
    if (key == 1) d->index[d->index_count - 1].has_keyframe = 1;
    ++d->total_frames;
    ++d->index[d->index_count - 1].frame_count;
  }
}

// The picture region, top-down, kept inside the coded frame.
void TakePictureRegion(TheoraDecoder* d) {
  const theora_info& i = d->info;
  int64_t w = i.frame_width, h = i.frame_height, x = i.offset_x, y = i.offset_y;
  if (w <= 0 || w > i.width) w = i.width;
  if (h <= 0 || h > i.height) h = i.height;
  if (x + w > i.width) x = i.width - w;
  if (y + h > i.height) y = i.height - h;
  d->picture_x = static_cast<int32_t>(x);
  d->picture_y = static_cast<int32_t>(y);
  d->picture_width = static_cast<int32_t>(w);
  d->picture_height = static_cast<int32_t>(h);
}

TheoraDecoder* Fail(TheoraDecoder* d, const char* message) {
  if (message != nullptr) WriteLogText(message);
  CloseTheoraStream(d);
  return nullptr;
}

}  // namespace

int FeedTheoraSync(TheoraDecoder* d, int bytes) {
  char* buffer = ogg_sync_buffer(&d->sync, bytes);
  if (buffer == nullptr) return 0;
  int got = d->files.ReadProc(buffer, 1, static_cast<unsigned>(bytes), d->file);
  if (got < 0) got = 0;
  ogg_sync_wrote(&d->sync, got);
  return got;
}

TheoraDecoder* OpenTheoraStream(const FileFunctionTable* table, FileHandle file, int stock_size, int* theora_found) {
  char magic[4] = {};
  if (table->ReadProc(magic, 1, 4, file) != 4 || std::memcmp(magic, "OggS", 4) != 0) return nullptr;
  table->SeekProc(file, 0, 0);
  // Without libtheora no Ogg movie can be told or decoded here; it is not handed on either (see
  // OpenMovie), so the movie fails with one line naming the library.
  std::string missing;
  if (!LoadTheora(&missing)) {
    WriteLogFormat("%s", missing.c_str());
    if (theora_found != nullptr) *theora_found = 1;
    return nullptr;
  }
  auto* d = static_cast<TheoraDecoder*>(AllocTrackedMemoryZeroed(sizeof(TheoraDecoder), __FILE__, __LINE__));
  if (d == nullptr) {
    WriteLogText("Theora ムービーデコード処理用のメモリ確保に失敗しました\n");
    return nullptr;
  }
  d->current_frame = -1;
  ogg_sync_init(&d->sync);
  theora_lib.theora_info_init(&d->info);
  theora_lib.theora_comment_init(&d->comment);
  d->files = *table;
  d->file = file;
  int headers = ReadTheoraHeaders(d);
  if (theora_found != nullptr) *theora_found = d->stream_ready;
  if (headers != 1) return Fail(d, nullptr);
  if (static_cast<int64_t>(d->info.width) * d->info.height > kMaxCodedPixels || d->info.width == 0 ||
      d->info.height == 0) {
    return Fail(d, nullptr);
  }
  // A decoder that libtheora refuses to set up cannot decode a frame.
  if (theora_lib.theora_decode_init(&d->state, &d->info) != 0) return Fail(d, nullptr);
  d->state_ready = 1;
  TakePictureRegion(d);
  ogg_sync_reset(&d->sync);
  ogg_stream_reset(&d->stream);
  d->files.SeekProc(file, 0, 0);
  d->index = static_cast<OggPageIndexEntry*>(AllocTrackedMemory(sizeof(OggPageIndexEntry) * kGrowStep, __FILE__, __LINE__));
  if (d->index == nullptr) return Fail(d, "Theora ページ情報格納用メモリの確保に失敗しました\n");
  d->index_capacity = kGrowStep;
  d->keyframes = static_cast<uint8_t*>(AllocTrackedMemory(kGrowStep, __FILE__, __LINE__));
  if (d->keyframes == nullptr) return Fail(d, "Theora キーフレーム情報格納用メモリの確保に失敗しました\n");
  d->keyframe_capacity = kGrowStep;
  if (IndexTheoraPages(d) != 0) return Fail(d, "Theora ページ情報格納用メモリの確保に失敗しました\n");
  if (d->index_count > 0) d->index[0].offset = 0;  // a seek to the first entry reads from the file start
  MakeTheoraYuvSurface(d);
  if (CreateXrgb8GraphImage(d->picture_width, d->picture_height, &d->image) != 0) {
    return Fail(d, "Theora ムービーデコードフレームストック用画像バッファの確保に失敗しました\n");
  }
  if (stock_size < 1) stock_size = 1;
  d->stock = static_cast<DecodedFrameSlot*>(
      AllocTrackedMemoryZeroed(static_cast<int64_t>(sizeof(DecodedFrameSlot)) * stock_size, __FILE__, __LINE__));
  if (d->stock == nullptr) return Fail(d, "Theora ムービーデコードフレームストック用のメモリ確保に失敗しました\n");
  d->stock_size = stock_size;
  platform::InitializeCriticalSection(&d->stock_lock);
  d->stock_lock_ready = 1;
  d->wake = platform::CreateEventA(0, 0);
  d->progress = platform::CreateEventA(0, 0);
  d->pause_request = 1;
  d->thread_state = 0;
  if (d->wake != nullptr && d->progress != nullptr) d->thread = platform::CreateThread(&RunTheoraWorker, d);
  if (d->thread == nullptr) return Fail(d, "Theora ムービーデコード用スレッドの作成に失敗しました\n");
  RequestTheoraSeek(d, 0);
  FetchTheoraFrame(d, 1, 1);
  // The image holds frame 0, but the graphic made next has not received it yet.
  d->image_current = 0;
  d->surface_current = 0;
  return d;
}

int CloseTheoraStream(TheoraDecoder* d) {
  if (d == nullptr) return 0;
  if (d->thread != nullptr) {
    ShareStore(d->quit_request, 1);
    platform::SetEvent(d->wake);
    // The thread checks the quit word between packets, so it ends promptly; were it ever stuck, leaking
    // the decoder is better than freeing what it still uses.
    if (platform::WaitForThread(d->thread, 20000) != platform::WAIT_OBJECT_0) {
      WriteLogText("Theora ムービーデコード用スレッドが終了しません\n");
      return 0;
    }
    platform::CloseThread(d->thread);
    d->thread = nullptr;
  }
  if (d->stock != nullptr) {
    for (int i = 0; i < d->stock_size; ++i) {
      FreeTrackedMemory(d->stock[i].y);
      FreeTrackedMemory(d->stock[i].u);
      FreeTrackedMemory(d->stock[i].v);
    }
    FreeTrackedMemory(d->stock);
  }
  d->surface = nullptr;
  FreeTrackedMemory(d->index);
  FreeTrackedMemory(d->keyframes);
  if (d->image.pixels != nullptr) FreeGraphImage(&d->image);
  if (d->stream_ready) ogg_stream_clear(&d->stream);
  if (d->state_ready) theora_lib.theora_clear(&d->state);
  theora_lib.theora_comment_clear(&d->comment);
  theora_lib.theora_info_clear(&d->info);
  ogg_sync_clear(&d->sync);
  if (d->wake != nullptr) platform::CloseEvent(d->wake);
  if (d->progress != nullptr) platform::CloseEvent(d->progress);
  if (d->stock_lock_ready) platform::DeleteCriticalSection(&d->stock_lock);
  FreeTrackedMemory(d);
  return 0;
}

// The device here offers no FOURCC video surface, so every path shows the RGB image.
void MakeTheoraYuvSurface(TheoraDecoder* d) {
  d->surface = nullptr;
  d->fourcc = 0;
}

int QueryTheoraFormat(TheoraDecoder* d, TheoraFormatInfo* out) {
  out->fps = d->info.fps_denominator == 0
                 ? 0.0
                 : static_cast<double>(d->info.fps_numerator) / static_cast<double>(d->info.fps_denominator);
  out->total_frames = static_cast<int32_t>(d->total_frames & 0xFFFFFFFF);
  out->width = d->picture_width;
  out->height = d->picture_height;
  return 0;
}

GraphImage* GetTheoraImage(TheoraDecoder* d) { return &d->image; }
void* GetTheoraSurface(TheoraDecoder* d) { return d->surface; }
int GetTheoraFramePosition(TheoraDecoder* d) { return ShareLoad(d->current_frame); }

void LockTheoraStock(TheoraDecoder* d) { platform::EnterCriticalSection(&d->stock_lock); }
void UnlockTheoraStock(TheoraDecoder* d) { platform::LeaveCriticalSection(&d->stock_lock); }

}  // namespace tervalo
