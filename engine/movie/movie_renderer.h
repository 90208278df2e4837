// movie_renderer.h -- the video renderer filter of graph movies: keeps the latest frame as top-down RGB24.
#pragma once

#include <cstdint>

#include "platform/dshow/dshow.h"
#include "platform/kernel/sync.h"

namespace tervalo {

class MovieRenderer : public platform::CBaseVideoRenderer {
 public:
  MovieRenderer();
  ~MovieRenderer() override;  // frees the frame buffer: the graph has stopped by then
  platform::HRESULT CheckMediaType(const platform::AM_MEDIA_TYPE* type) override;
  platform::HRESULT SetMediaType(const platform::AM_MEDIA_TYPE* type) override;
  platform::HRESULT DoRenderSample(platform::IMediaSample* sample) override;

  // The main thread reads the frame between these; the streaming thread writes it under the same lock.
  void Lock() { platform::EnterCriticalSection(&lock_); }
  void Unlock() { platform::LeaveCriticalSection(&lock_); }

  uint8_t* frame_buffer = nullptr;
  int32_t new_frame = 0;
  int32_t bottom_up = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t pitch = 0;

 private:
  platform::CRITICAL_SECTION lock_;
};

MovieRenderer* CreateMovieRenderer(platform::IUnknown* outer, platform::HRESULT* result);

}  // namespace tervalo
