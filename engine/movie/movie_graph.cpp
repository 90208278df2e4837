// movie_graph.cpp -- movies that the Theora decoder refuses: a filter graph ending in the movie renderer.
#include "engine/core/log.h"
#include "engine/movie/movie.h"

namespace tervalo {

int OpenMovieFilterGraph(void* /*direct_draw*/, MovieRecord* /*movie*/, const char* /*path*/, int* /*width*/,
                         int* /*height*/, int /*overlay_request*/) {
  WriteLogText("CLSID_FilterGraph の作成に失敗しました");
  return -1;
}

void ReleaseMovieGraph(MovieRecord* /*movie*/) {}
void RefreshGraphMovieFrame(MovieRecord* /*movie*/) {}
void RunMovieGraph(MovieRecord* /*movie*/) {}
void PauseMovieGraph(MovieRecord* /*movie*/) {}

}  // namespace tervalo
