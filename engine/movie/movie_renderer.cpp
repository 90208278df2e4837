// movie_renderer.cpp -- the movie renderer filter: accepts RGB24 video, copies each sample into its frame buffer.
#include "engine/movie/movie_renderer.h"

#include <cstring>
#include <new>

#include "engine/core/tracked_memory.h"

namespace tervalo {

using namespace platform;

namespace {

// Frames larger than this are refused when the stream connects (a hostile header could ask for gigabytes).
constexpr int64_t kMaxFrameBytes = 1LL << 28;

}  // namespace

// The critical section guards frame_buffer and the size fields shared between the streaming thread
// and RefreshGraphMovieFrame.
MovieRenderer::MovieRenderer() { InitializeCriticalSection(&lock_); }

MovieRenderer::~MovieRenderer() {
  Lock();  // after the streaming thread's last sample
  FreeTrackedMemory(frame_buffer);
  frame_buffer = nullptr;
  Unlock();
  DeleteCriticalSection(&lock_);
}

// The outer object is ignored. result is written only on success, so callers must test the
// returned pointer.
MovieRenderer* CreateMovieRenderer(IUnknown* /*outer*/, HRESULT* result) {
  auto* renderer = new (std::nothrow) MovieRenderer();
  if (renderer != nullptr && result != nullptr) *result = S_OK;
  return renderer;
}

// Only video in VideoInfo format with the RGB24 subtype is accepted. Each failed check has its own
// error code.
HRESULT MovieRenderer::CheckMediaType(const AM_MEDIA_TYPE* type) {
  if (type == nullptr) return E_POINTER;
  if (!(type->formattype == FORMAT_VideoInfo)) return E_INVALIDARG;
  if (!(type->majortype == MEDIATYPE_Video)) return E_FAIL;
  return type->subtype == MEDIASUBTYPE_RGB24 ? S_OK : E_FAIL;
}

HRESULT MovieRenderer::SetMediaType(const AM_MEDIA_TYPE* type) {
  if (type == nullptr || type->pbFormat == nullptr || type->cbFormat < sizeof(VIDEOINFOHEADER)) return E_POINTER;
  VIDEOINFOHEADER info;
  std::memcpy(&info, type->pbFormat, sizeof info);
  int64_t w = info.bmiHeader.biWidth;
  int64_t h = info.bmiHeader.biHeight;
  int64_t rows = h < 0 ? -h : h;
  // Rows are padded to a multiple of 4 bytes. For example, width 10 gives 30 bytes, rounded up to
  // 32.
  int64_t row_bytes = (3 * w + 3) & ~int64_t{3};
  if (w <= 0 || rows <= 0 || row_bytes * rows > kMaxFrameBytes) return E_FAIL;
  // The buffer is allocated before locking and swapped in under the lock, so a sample never sees a
  // new size with the old buffer.
  auto* buffer = static_cast<uint8_t*>(AllocTrackedMemory(row_bytes * rows, __FILE__, __LINE__));
  if (buffer == nullptr) return E_OUTOFMEMORY;
  Lock();
  FreeTrackedMemory(frame_buffer);
  frame_buffer = buffer;
  width = static_cast<int32_t>(w);
  height = static_cast<int32_t>(rows);
  // A positive height means the rows arrive bottom-up. A negative height means top-down.
  bottom_up = h >= 0 ? 1 : 0;
  pitch = static_cast<int32_t>(row_bytes);
  new_frame = 0;
  Unlock();
  return S_OK;
}

HRESULT MovieRenderer::DoRenderSample(IMediaSample* sample) {
  if (sample == nullptr) return E_POINTER;
  uint8_t* data = nullptr;
  // A sample without data is skipped with S_OK, so streaming goes on.
  if (FAILED(sample->GetPointer(&data)) || data == nullptr) return S_OK;
  const int64_t length = sample->GetActualDataLength();
  Lock();
  if (frame_buffer != nullptr) {
    // Only what the sample holds is copied.
    int64_t rows = length / pitch;
    if (rows > height) rows = height;
    // Bottom-up row r goes to buffer row height-1-r, so the buffer is always top-down.
    if (bottom_up != 0) {
      for (int64_t r = 0; r < rows; ++r)
        std::memcpy(frame_buffer + (height - 1 - r) * static_cast<int64_t>(pitch), data + r * pitch, pitch);
    } else {
      int64_t bytes = static_cast<int64_t>(pitch) * height;
      std::memcpy(frame_buffer, data, static_cast<size_t>(length < bytes ? length : bytes));
    }
    // RefreshGraphMovieFrame clears this flag when it takes the frame.
    new_frame = 1;
  }
  Unlock();
  return S_OK;
}

}  // namespace tervalo
