// theora_worker.cpp -- the decode thread: seeks, keeps frames current .. current + n in the stock, loops.
#include <cstring>

#include "engine/core/tracked_memory.h"
#include "engine/movie/theora_api.h"
#include "engine/movie/theora_decoder.h"

namespace tervalo {

namespace {

constexpr uint32_t kIdleWaitMs = 20;

bool Quitting(TheoraDecoder* d) { return ShareLoad(d->quit_request) != 0; }

void SetState(TheoraDecoder* d, int32_t state) {
  if (ShareLoad(d->thread_state) == state) return;
  ShareStore(d->thread_state, state);
  platform::SetEvent(d->progress);
}

// Sleeps until the main thread asks for something (or a short while passes).
void Idle(TheoraDecoder* d) { platform::WaitForSingleObject(d->wake, kIdleWaitMs); }

int64_t Total(TheoraDecoder* d) { return d->total_frames; }

// How far frame f lies ahead of the current frame, counted through the wrap.
int64_t Ahead(TheoraDecoder* d, int64_t f, int64_t current) {
  int64_t total = Total(d);
  if (total <= 0) return 0;
  return ((f - current) % total + total) % total;
}

bool Stocked(TheoraDecoder* d, int64_t frame) {
  for (int i = 0; i < d->stock_size; ++i) {
    if (std::atomic_ref<uint32_t>(d->stock[i].in_use).load() != 0 && d->stock[i].frame == frame) return true;
  }
  return false;
}

// Packet `frame` completed a keyframe.
bool IsKeyframe(TheoraDecoder* d, int64_t frame) { return frame >= 0 && frame < Total(d) && d->keyframes[frame]; }

void ResetStreams(TheoraDecoder* d, int32_t offset) {
  ogg_sync_reset(&d->sync);
  ogg_stream_reset(&d->stream);
  d->files.SeekProc(d->file, offset, 0);
}

bool SeekToTarget(TheoraDecoder* d) {
  int32_t target = ShareLoad(d->seek_target);
  int e = 0;
  while (e < d->index_count && d->index[e].first_frame + d->index[e].frame_count <= target) ++e;
  if (e == d->index_count) return false;
  if (e > 0) {
    --e;
    while (e > 0 && d->index[e].has_keyframe == 0) --e;
    if (e > 0) --e;
  }
  ResetStreams(d, d->index[e].offset);
  int64_t f = d->index[e].first_frame;
  if (e > 0) {
    while (ogg_sync_pageout(&d->sync, &d->page) != 1) {
      if (FeedTheoraSync(d, 4096) <= 0) break;
    }
    if (ogg_page_continued(&d->page)) ++f;  // its first packet began on a page we skipped
    ogg_stream_pagein(&d->stream, &d->page);
  }
  // Decoding starts at the entry's first frame: nothing before it is in the decoder.
  ShareStore(d->position, static_cast<int32_t>(f - 1));
  int result = target >= f ? DecodeTheoraFrames(d, static_cast<int>(target - f + 1)) : 0;
  LockTheoraStock(d);
  for (int i = 0; i < d->stock_size; ++i) std::atomic_ref<uint32_t>(d->stock[i].in_use).store(0);
  UnlockTheoraStock(d);
  ShareStore(d->position, target);
  ShareStore(d->data_end, result < 0 ? 1 : 0);
  ShareStore(d->seek_request, 0);
  return true;
}

// Copies `rows` rows of `width` bytes from a plane whose stride may be negative.
void CopyPlane(uint8_t* to, const uint8_t* from, int64_t stride, int width, int rows) {
  for (int r = 0; r < rows; ++r) std::memcpy(to + static_cast<int64_t>(r) * width, from + r * stride, width);
}

bool EnsurePlane(uint8_t** plane, int64_t bytes) {
  if (*plane != nullptr) return true;
  *plane = static_cast<uint8_t*>(AllocTrackedMemory(bytes > 0 ? bytes : 1, __FILE__, __LINE__));
  return *plane != nullptr;
}

// Stores libtheora's current picture (its picture region) in a free slot as frame `frame`.
void StorePicture(TheoraDecoder* d, DecodedFrameSlot* slot, int32_t frame) {
  yuv_buffer yuv{};
  if (theora_lib.theora_decode_YUVout(&d->state, &yuv) != 0 || yuv.y == nullptr || yuv.u == nullptr ||
      yuv.v == nullptr)
    return;
  if (yuv.y_width <= 0 || yuv.y_height <= 0 || yuv.uv_width <= 0 || yuv.uv_height <= 0) return;
  int sx = yuv.uv_width < yuv.y_width ? 1 : 0;
  int sy = yuv.uv_height < yuv.y_height ? 1 : 0;
  int px = d->picture_x, py = d->picture_y, pw = d->picture_width, ph = d->picture_height;
  if (px + pw > yuv.y_width || py + ph > yuv.y_height) return;
  int cx = px >> sx, cy = py >> sy;
  int cw = ((px + pw + (1 << sx) - 1) >> sx) - cx;
  int ch = ((py + ph + (1 << sy) - 1) >> sy) - cy;
  if (cx + cw > yuv.uv_width) cw = yuv.uv_width - cx;
  if (cy + ch > yuv.uv_height) ch = yuv.uv_height - cy;
  if (slot->y_width != pw || slot->y_height != ph || slot->y_stride != pw) {
    FreeTrackedMemory(slot->y);
    slot->y = nullptr;
  }
  if (slot->uv_width != cw || slot->uv_height != ch || slot->uv_stride != cw) {
    FreeTrackedMemory(slot->u);
    FreeTrackedMemory(slot->v);
    slot->u = slot->v = nullptr;
  }
  slot->y_width = pw;
  slot->y_height = ph;
  slot->y_stride = pw;
  slot->uv_width = cw;
  slot->uv_height = ch;
  slot->uv_stride = cw;
  // A plane that cannot be allocated leaves the slot free.
  if (!EnsurePlane(&slot->y, static_cast<int64_t>(pw) * ph) || !EnsurePlane(&slot->u, static_cast<int64_t>(cw) * ch) ||
      !EnsurePlane(&slot->v, static_cast<int64_t>(cw) * ch)) {
    return;
  }
  CopyPlane(slot->y, yuv.y + static_cast<int64_t>(py) * yuv.y_stride + px, yuv.y_stride, pw, ph);
  CopyPlane(slot->u, yuv.u + static_cast<int64_t>(cy) * yuv.uv_stride + cx, yuv.uv_stride, cw, ch);
  CopyPlane(slot->v, yuv.v + static_cast<int64_t>(cy) * yuv.uv_stride + cx, yuv.uv_stride, cw, ch);
  slot->frame = static_cast<uint32_t>(frame);
  std::atomic_ref<uint32_t>(slot->in_use).store(1);
  platform::SetEvent(d->progress);
}

// One pass of ordinary decoding. The stock keeps the n frames current .. current + n - 1, counted through
// the wrap: a current frame that wraps before the decoder still frees slots, and with n slots for n
// frames the current one always finds a place.
void DecodePass(TheoraDecoder* d) {
  int64_t total = Total(d);
  if (total <= 0 || ShareLoad(d->data_end) != 0) {
    SetState(d, DECODER_STATE_STOCK_FULL);
    Idle(d);
    return;
  }
  const int n = d->stock_size;
  DecodedFrameSlot* free_slot = nullptr;
  LockTheoraStock(d);
  int64_t current = ShareLoad(d->current_frame);
  for (int i = 0; i < n; ++i) {
    DecodedFrameSlot& slot = d->stock[i];
    std::atomic_ref<uint32_t> in_use(slot.in_use);
    if (in_use.load() != 0 && Ahead(d, slot.frame, current) >= n) in_use.store(0);
    if (in_use.load() == 0 && free_slot == nullptr) free_slot = &slot;
  }
  UnlockTheoraStock(d);
  if (free_slot == nullptr) {
    SetState(d, DECODER_STATE_STOCK_FULL);
    Idle(d);
    return;
  }
  SetState(d, DECODER_STATE_DECODING);
  int64_t position = ShareLoad(d->position);
  // The picture libtheora holds is wanted when it lies in the window and is not stocked yet.
  if (position >= 0 && !Stocked(d, position) && Ahead(d, position, current) < n) {
    StorePicture(d, free_slot, static_cast<int32_t>(position));
    return;
  }
  // Otherwise decode on: straight to the current frame when it is missing, else to the next one.
  int64_t k = Stocked(d, current) ? 1 : Ahead(d, current, position);
  if (k <= 0) k = 1;
  if (k == 1 && (Ahead(d, position + 1, current) >= n || Stocked(d, (position + 1) % total))) {
    // The next frame lies beyond the window, or is in already (a movie shorter than the stock):
    // nothing to do until the current frame moves.
    SetState(d, DECODER_STATE_STOCK_FULL);
    Idle(d);
    return;
  }
  int result;
  if (position + k < total) {
    result = DecodeTheoraFrames(d, static_cast<int>(k));
  } else {
    int64_t w = position + k - total;
    ResetStreams(d, 0);
    ShareStore(d->position, -1);
    result = DecodeTheoraFrames(d, static_cast<int>(w + 1));
  }
  if (Quitting(d)) return;
  if (result < 0) {
    ShareStore(d->data_end, 1);
    platform::SetEvent(d->progress);
    return;
  }
  int64_t now = ShareLoad(d->position);
  if (Ahead(d, now, ShareLoad(d->current_frame)) < n && !Stocked(d, now)) {
    StorePicture(d, free_slot, static_cast<int32_t>(now));
  }
}

}  // namespace

int DecodeTheoraFrames(TheoraDecoder* d, int count) {
  int64_t p = ShareLoad(d->position);
  // Packets before the last keyframe of the range need not reach the decoder.
  int64_t a = -1;
  for (int64_t f = p + count; f > p; --f) {
    if (IsKeyframe(d, f)) {
      a = f;
      break;
    }
  }
  int last_key = 0;
  for (int done = 0; done < count;) {
    if (Quitting(d)) return -1;
    int got = ogg_stream_packetout(&d->stream, &d->packet);
    if (got == 0) {
      if (ogg_sync_pageout(&d->sync, &d->page) == 1) {
        ogg_stream_pagein(&d->stream, &d->page);
        continue;
      }
      if (d->files.EndCheckProc(d->file) != 0) return -1;
      // A read that brings nothing is the end as well (a cut file).
      if (FeedTheoraSync(d, 4096) <= 0) return -1;
      continue;
    }
    if (got < 0) continue;
    int key = theora_lib.theora_packet_iskeyframe(&d->packet);
    if (key < 0) continue;  // header packets met after a rewind to the file start
    int64_t frame = ShareLoad(d->position) + 1;
    if (a == -1 || frame >= a) theora_lib.theora_decode_packetin(&d->state, &d->packet);
    ShareStore(d->position, static_cast<int32_t>(frame));
    last_key = key == 1 ? 1 : 0;
    ++done;
  }
  return last_key;
}

uint32_t RunTheoraWorker(void* argument) {
  auto* d = static_cast<TheoraDecoder*>(argument);
  while (!Quitting(d)) {
    if (ShareLoad(d->pause_request) != 0) {
      SetState(d, DECODER_STATE_PAUSED);
      Idle(d);
    } else if (ShareLoad(d->seek_request) != 0) {
      SetState(d, DECODER_STATE_SEEKING);
      if (!SeekToTarget(d)) break;
      platform::SetEvent(d->progress);
    } else {
      DecodePass(d);
    }
  }
  SetState(d, DECODER_STATE_ENDED);
  platform::SetEvent(d->progress);
  return 0;
}

YuvPlanes SlotPlanes(const DecodedFrameSlot& s) {
  return YuvPlanes{s.y, s.u, s.v, s.y_width, s.y_height, s.y_stride, s.uv_width, s.uv_height, s.uv_stride};
}

}  // namespace tervalo
