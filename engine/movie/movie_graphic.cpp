// movie_graphic.cpp -- movie graphics: a graphic made for a movie file, the callback that copies frames in,
// and their hooks in graphics.
#include "engine/movie/movie_graphic.h"

#include "engine/core/log.h"
#include "engine/graphics/graph_make.h"
#include "engine/graphics/graph_record.h"
#include "engine/graphics/graph_store.h"
#include "engine/graphics/graph_transfer.h"
#include "engine/graphics/graphics_hooks.h"
#include "engine/graphics/graphics_state.h"
#include "engine/graphics/screen_info.h"
#include "engine/image/memimg_transfer.h"
#include "engine/movie/movie.h"
#include "engine/movie/theora_decoder.h"

namespace tervalo {

int CopyMovieFrameToGraph(MovieRecord* movie, int graph) {
  GraphRecord* record = LookupGraphRecord(graph);
  if (record == nullptr || record->store == nullptr) return 0;
  GraphImage* image = movie->current_image;
  if (record->store->request.software != 0) {
    if (movie->theora != 0 && FetchTheoraFrame(movie->decoder, 1, 0) == 0) return 0;
    if (image == nullptr || image->pixels == nullptr) return 0;
    // One conversion serves every depth: it also keeps the view's premultiplied copy and run table right.
    if (movie->split_alpha != 0) {
      GraphImage left = *image;
      left.width /= 2;
      GraphImage right = left;
      right.pixels += static_cast<int64_t>(left.width) * image->layout.bytes_per_pixel;
      CopyGraphImageToMemImg(&left, &right, &record->view, 0, 0, record->width, record->height, 0, 0, 0);
    } else {
      CopyGraphImageToMemImg(image, nullptr, &record->view, 0, 0, record->width, record->height, 0, 0, 0);
    }
    return 0;
  }
  // Textures: the device offers no video surface, so both kinds of movie bring their RGB image.
  if (movie->theora != 0 && FetchTheoraFrame(movie->decoder, 1, 0) == 0) return 0;
  if (image == nullptr || image->pixels == nullptr) return 0;
  GraphImage source = *image;
  if (movie->split_alpha != 0) source.width /= 2;
  RECT rect{0, 0, record->width, record->height};
  TransferImageToGraphTextures(graph, &rect, 0, 0, &source, nullptr, 0, 0, 0);
  return 0;
}

int MakeMovieGraph(const char* path, int movie_option) {
  NewGraphSettings saved = g_DrawState.new_graph;
  int width = 0;
  int height = 0;
  int movie = OpenMovie(path, &width, &height, movie_option);
  if (movie < 0) {
    WriteLogFormat("右記のグラフィックファイルのロードに失敗しました：%s \n", path);
    return -1;
  }
  g_DrawState.new_graph.color_bits = GetScreenColorBits();
  g_DrawState.new_graph.movie = 1;
  g_GraphicsState.single_texture = 1;
  g_DrawState.new_graph.alpha_test = 0;
  g_DrawState.new_graph.system_copy = 1;
  g_DrawState.new_graph.drawable = 1;
  int graph = -1;
  if (width > 0 && height > 0) {
    graph = AllocGraphRecord();
    if (SetupGraphStore(graph, width, height, GetMovieRecord(movie)->split_alpha, 0, 0, -1) != 0) graph = -1;
  }
  if (graph < 0) WriteLogFormat("右記のグラフィックファイルの格納用グラフィック領域の作成に失敗しました：%s", path);
  // The software-only setting is not restored: it cannot change once the engine runs.
  g_DrawState.new_graph = saved;
  if (graph < 0) {
    // Nothing would ever close a movie without its graphic.
    DisposeMovie(movie);
    return -1;
  }
  LookupGraphRecord(graph)->movie_handle = movie;
  SetMovieFrameCallback(movie, &CopyMovieFrameToGraph, graph);
  return graph;
}

namespace {
void RefreshMovieGraph(int movie) { RefreshMovieFrame(movie, 0); }
void ReleaseMovieGraph(int movie) { DisposeMovie(movie); }
}  // namespace

void RegisterMovieGraphicsHooks() {
  SetMovieGraphHooks(MovieGraphHooks{MakeMovieGraph, RefreshMovieGraph, ReleaseMovieGraph});
}

}  // namespace tervalo
