// theora_fetch.cpp -- the main thread's side of the decoder: seeking, advancing, fetching the current frame.
#include "engine/core/log.h"
#include "engine/movie/theora_decoder.h"

namespace tervalo {

namespace {

// Waits for the decode thread are bounded: 50 ms at a time, at most this many times (10 s in all).
constexpr int kWaitSteps = 200;
constexpr uint32_t kWaitStepMs = 50;

int32_t State(TheoraDecoder* d) { return ShareLoad(d->thread_state); }

DecodedFrameSlot* FindCurrent(TheoraDecoder* d) {
  uint32_t current = static_cast<uint32_t>(ShareLoad(d->current_frame));
  for (int i = 0; i < d->stock_size; ++i) {
    if (std::atomic_ref<uint32_t>(d->stock[i].in_use).load() != 0 && d->stock[i].frame == current) return &d->stock[i];
  }
  return nullptr;
}

}  // namespace

int RequestTheoraSeek(TheoraDecoder* d, int frame) {
  if (frame == ShareLoad(d->current_frame)) return 0;
  d->image_current = 0;
  d->surface_current = 0;
  ShareStore(d->pause_request, 1);
  platform::SetEvent(d->wake);
  int steps = 0;
  while (State(d) != DECODER_STATE_PAUSED) {
    // A thread that has ended never pauses again; one that does not answer is given up on.
    if (State(d) == DECODER_STATE_ENDED || ++steps > kWaitSteps) return 0;
    platform::WaitForSingleObject(d->progress, kWaitStepMs);
  }
  if (frame < 0) frame = 0;
  if (frame > d->total_frames) frame = static_cast<int>(d->total_frames);
  ShareStore(d->current_frame, frame);
  ShareStore(d->seek_target, frame);
  ShareStore(d->seek_request, 1);
  ShareStore(d->pause_request, 0);
  platform::SetEvent(d->wake);
  return 0;
}

int AdvanceTheoraFrame(TheoraDecoder* d, int frames) {
  if (frames <= 0) return 0;
  int64_t frame = static_cast<int64_t>(ShareLoad(d->current_frame)) + frames;
  if (frame >= d->total_frames) frame -= d->total_frames;
  if (frame < 0 || frame >= d->total_frames) frame = 0;
  ShareStore(d->current_frame, static_cast<int32_t>(frame));
  d->image_current = 0;
  d->surface_current = 0;
  platform::SetEvent(d->wake);
  return 0;
}

int FetchTheoraFrame(TheoraDecoder* d, int want_image, int want_surface) {
  bool surface = want_surface != 0 && d->surface_current == 0 && d->surface != nullptr;
  bool image = want_image != 0 && d->image_current == 0;
  if (!surface && !image) return 0;
  for (int steps = 0;; ++steps) {
    if (steps > kWaitSteps) {
      WriteLogText("Theora ムービーのフレームが届きません\n");
      return 0;
    }
    int32_t state = State(d);
    if (state == DECODER_STATE_ENDED) return 0;
    if (state != DECODER_STATE_SEEKING && ShareLoad(d->seek_request) == 0) {
      LockTheoraStock(d);
      DecodedFrameSlot* slot = FindCurrent(d);
      if (slot != nullptr) {
        // No device surface exists here (MakeTheoraYuvSurface), so only the image is written.
        if (image) ConvertYuvToImage(SlotPlanes(*slot), &d->image);
        UnlockTheoraStock(d);
        if (image) d->image_current = 1;
        return 1;
      }
      UnlockTheoraStock(d);
      if (ShareLoad(d->data_end) != 0) return 0;
    }
    platform::SetEvent(d->wake);
    platform::WaitForSingleObject(d->progress, kWaitStepMs);
  }
}

}  // namespace tervalo
