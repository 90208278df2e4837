// movie.h -- movie handles: the table, the record behind each handle, opening, playing and closing.
#pragma once

#include <cstdint>

#include "engine/core/handle_table.h"
#include "engine/core/rect.h"
#include "engine/file/file_table.h"
#include "engine/image/graph_image.h"

namespace tervalo {

struct TheoraDecoder;
class MovieRenderer;
}  // namespace tervalo

namespace tervalo::platform {
class IGraphBuilder;
class IMediaControl;
class IMediaSeeking;
class IBasicAudio;
}  // namespace tervalo::platform

namespace tervalo {

inline constexpr int MOVIE_HANDLE_MAX = 100;
inline constexpr int MOVIE_PLAY_LOOP = 2;

struct MovieRecord;
using MovieFrameCallback = int (*)(MovieRecord* movie, int user_data);

struct MovieRecord {
  int check;
  uint32_t play_word;
  int32_t theora;
  TheoraDecoder* decoder;
  uint64_t start_time;  // microseconds at which frame 0 is due
  FileHandle file;
  int32_t sound;
  void* overlay_surface;  // nothing here creates an overlay
  platform::IGraphBuilder* graph_builder;
  platform::IMediaControl* media_control;
  platform::IMediaSeeking* media_seeking;
  platform::IBasicAudio* basic_audio;
  MovieRenderer* renderer;
  int64_t duration;
  int64_t stop_position;
  int32_t width;
  int32_t height;
  int32_t split_alpha;
  int32_t resume;
  int32_t stopped;
  int32_t frame_shown;
  int32_t overlay;
  int32_t temp_file;
  char path[260];  // what the graph rendered (the temporary copy when temp_file is 1), engine characters
  GraphImage frame_image;  // the renderer's last delivered frame (graph movies)
  GraphImage* current_image;
  int32_t overlay_place[4];  // x, y, scale, show
  RECT overlay_source;
  RECT overlay_destination;
  MovieFrameCallback callback;
  int32_t callback_data;
};

struct MovieState {
  HandleTable<MovieRecord, HANDLE_KIND_MOVIE, MOVIE_HANDLE_MAX> movies;
  int32_t split_alpha;
};

extern MovieState g_MovieState;

int OpenMovie(const char* path, int* width, int* height, int overlay_request);
int DisposeMovie(int movie);
MovieRecord* GetMovieRecord(int movie);
int RefreshMovieFrame(int movie, int ignored);
int SetMovieFrameCallback(int movie, MovieFrameCallback callback, int user_data);
int SuspendMovie(int movie, int keep_resume);
int SuspendAllMovies();
int ResumeAllMovies();
int PlaceMovieOverlay(int x, int y, int scale, int movie, int show);
int RepositionMovieOverlays();

// The graph side (movie_graph.cpp).
int OpenMovieFilterGraph(void* direct_draw, MovieRecord* movie, const char* path, int* width, int* height,
                         int overlay_request);
void ReleaseMovieGraph(MovieRecord* movie);
void RefreshGraphMovieFrame(MovieRecord* movie);
void RunMovieGraph(MovieRecord* movie);
void PauseMovieGraph(MovieRecord* movie);

}  // namespace tervalo
