// movie_graph.cpp -- movies that the Theora decoder refuses: a filter graph ending in the movie renderer,
// rendered from the path or, failing that, from a temporary copy read through the file layer.
#include <cstdio>
#include <cstring>

#include "engine/core/log.h"
#include "engine/core/tracked_memory.h"
#include "engine/file/full_path.h"
#include "engine/image/color_layout.h"
#include "engine/movie/movie.h"
#include "engine/movie/movie_renderer.h"
#include "platform/kernel/files.h"

namespace tervalo {

using namespace platform;

namespace {

constexpr int kCopyChunk = 1048576;

template <typename T>
void ReleaseInterface(T** object) {
  if (*object != nullptr) (*object)->Release();
  *object = nullptr;
}

// Copies the file through the file layer (which also reads archives) into a new temporary file.
// False when any read or write comes up short; the temporary file is then gone again.
bool CopyToTempFile(MovieRecord* movie, const char* path) {
  FileHandle file = OpenFileHandle(path, 0, 1, 0);
  if (file == 0) return false;
  SeekFileHandle(file, 0, 2);
  int64_t size = TellFileHandle(file);
  SeekFileHandle(file, 0, 0);
  auto* buffer = static_cast<uint8_t*>(AllocTrackedMemory(kCopyChunk, __FILE__, __LINE__));
  if (buffer == nullptr || size < 0) {
    FreeTrackedMemory(buffer);
    CloseFileHandle(file);
    return false;
  }
  char temp_path[FULL_PATH_SIZE];
  KernelFile temp = MakeTempFile(temp_path);
  if (temp == 0) {
    CloseFileHandle(file);
    FreeTrackedMemory(buffer);
    return false;
  }
  std::snprintf(movie->path, sizeof movie->path, "%s", temp_path);
  movie->temp_file = 1;
  bool ok = std::strlen(temp_path) < sizeof movie->path;
  for (int64_t copied = 0; ok && copied < size; ) {
    int chunk = size - copied < kCopyChunk ? static_cast<int>(size - copied) : kCopyChunk;
    uint32_t written = 0;
    // What was read is what is written; a short read or write ends the copy as a failure.
    ok = ReadFileHandle(buffer, 1, static_cast<unsigned>(chunk), file) == chunk &&
         WriteFile(temp, buffer, static_cast<uint32_t>(chunk), &written) != 0 && written == static_cast<uint32_t>(chunk);
    copied += chunk;
  }
  CloseFileHandle(file);
  CloseHandle(temp);
  FreeTrackedMemory(buffer);
  if (!ok) {
    DeleteFileA(temp_path);
    movie->temp_file = 0;
  }
  return ok;
}

int Fail(MovieRecord* movie, const char* message) {
  ReleaseMovieGraph(movie);
  WriteLogText(message);
  std::string why = platform::TakeMediaFailureText();
  if (!why.empty()) WriteLogFormat("\n%s", why.c_str());
  return -1;
}

}  // namespace

int OpenMovieFilterGraph(void* /*direct_draw*/, MovieRecord* movie, const char* path, int* width, int* height,
                         int /*overlay_request*/) {
  movie->frame_image.pixels = nullptr;
  movie->frame_shown = 0;
  std::memset(movie->overlay_place, 0, sizeof movie->overlay_place);
  movie->overlay_source = RECT{};
  movie->overlay_destination = RECT{};
  if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
                              IID_IGraphBuilder, reinterpret_cast<void**>(&movie->graph_builder)))) {
    return Fail(movie, "CLSID_FilterGraph の作成に失敗しました");
  }
  HRESULT created = S_OK;
  movie->renderer = CreateMovieRenderer(nullptr, &created);
  if (movie->renderer == nullptr || FAILED(movie->graph_builder->AddFilter(movie->renderer, "MovieRenderer"))) {
    if (movie->renderer != nullptr) movie->renderer->Release();
    movie->renderer = nullptr;
    return Fail(movie, "Could not add renderer filter to graph!");
  }
  movie->renderer->Release();  // the graph holds it from here on
  if (FAILED(movie->graph_builder->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(&movie->basic_audio))))
    return Fail(movie, "BasicAudio インターフェースの取得に失敗しました");
  if (FAILED(movie->graph_builder->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&movie->media_control))))
    return Fail(movie, "IID_IMediaControlインターフェイスの取得に失敗しました");
  if (FAILED(movie->graph_builder->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&movie->media_seeking))))
    return Fail(movie, "IID_IMediaSeekingインターフェイスの取得に失敗しました");
  std::snprintf(movie->path, sizeof movie->path, "%s", path);
  if (FAILED(movie->graph_builder->RenderFile(path, nullptr))) {
    char message[600];
    std::snprintf(message, sizeof message, "ファイル:%s が開けませんでした", path);
    if (movie->temp_file != 0 || !CopyToTempFile(movie, path)) return Fail(movie, message);
    if (FAILED(movie->graph_builder->RenderFile(movie->path, nullptr))) {
      DeleteFileA(movie->path);
      movie->temp_file = 0;
      return Fail(movie, message);
    }
  }
  movie->media_seeking->GetDuration(&movie->duration);
  if (movie->duration == 0) movie->duration = 166666;
  movie->media_seeking->GetStopPosition(&movie->stop_position);
  if (width != nullptr) *width = movie->renderer->width;
  if (height != nullptr) *height = movie->renderer->height;
  return 0;
}

void ReleaseMovieGraph(MovieRecord* movie) {
  ReleaseInterface(&movie->basic_audio);
  ReleaseInterface(&movie->media_seeking);
  ReleaseInterface(&movie->media_control);
  // The last reference stops the pipeline, then frees the renderer and with it its frame buffer.
  ReleaseInterface(&movie->graph_builder);
  movie->renderer = nullptr;
  movie->frame_image.pixels = nullptr;
}

void RefreshGraphMovieFrame(MovieRecord* movie) {
  MovieRenderer* renderer = movie->renderer;
  if (renderer != nullptr) {
    renderer->Lock();
    if (renderer->new_frame != 0) {
      renderer->new_frame = 0;
      if (movie->callback != nullptr) {
        movie->frame_image.width = renderer->width;
        movie->frame_image.height = renderer->height;
        movie->frame_image.pitch = renderer->pitch;
        movie->frame_image.pixels = renderer->frame_buffer;
        MakeRgb24ColorLayout(&movie->frame_image.layout);
        movie->current_image = &movie->frame_image;
        // Under the lock: the streaming thread must not write the frame being copied.
        movie->callback(movie, movie->callback_data);
      }
    }
    renderer->Unlock();
  }
  if (movie->media_seeking == nullptr || movie->media_control == nullptr) return;
  REFERENCE_TIME position = 0;
  movie->media_seeking->GetCurrentPosition(&position);
  if (position < movie->stop_position) return;
  if ((movie->play_word & MOVIE_PLAY_LOOP) != 0) {
    REFERENCE_TIME start = 0;
    movie->media_seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
    movie->media_control->Run();
  } else {
    movie->resume = 0;
    movie->stopped = 1;
  }
}

void RunMovieGraph(MovieRecord* movie) {
  if (movie->media_control != nullptr) movie->media_control->Run();
}

void PauseMovieGraph(MovieRecord* movie) {
  if (movie->media_control != nullptr) movie->media_control->Pause();
}

}  // namespace tervalo
