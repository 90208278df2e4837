// graph_make.cpp -- graphics from image files (whole or divided), image records, other graphics, or blank.
#include "engine/graphics/graph_make.h"

#include "engine/core/frame_events.h"
#include "engine/core/log.h"
#include "engine/graphics/graph_record.h"
#include "engine/graphics/graph_store.h"
#include "engine/graphics/graph_transfer.h"
#include "engine/graphics/graphics_hooks.h"
#include "engine/graphics/graphics_state.h"
#include "engine/graphics/screen_info.h"
#include "engine/image/image_loader.h"

namespace tervalo {

namespace {

// -1 failed, 0 image and alpha image, 1 image only.
int LoadImageFile(const char* path, GraphImage* image, GraphImage* alpha_image) {
  *image = GraphImage{};
  *alpha_image = GraphImage{};
  // Both images are zeroed first, so neither holds leftover pixels when the loader fails or finds
  // no alpha image; the alpha image is looked for by the file name.
  return LoadGraphImageWithAlpha(path, nullptr, 0, 0, nullptr, 0, ALPHA_IMAGE_FROM_FILE_NAME, image, alpha_image, 0);
}

// The alpha image is skipped when it is null or has no pixels, so the caller may pass either.
void MirrorBoth(GraphImage* image, GraphImage* alpha_image) {
  MirrorGraphImage(image);
  if (alpha_image != nullptr && alpha_image->pixels != nullptr) MirrorGraphImage(alpha_image);
}

int SameSize(const GraphImage* image, const GraphRecord* record) {
  return image->width == record->width && image->height == record->height;
}

}  // namespace

// Flag 0 asks for transparency and any other value turns it off; there is no mirroring and movie
// option 0.
int ReadGraphFile(const char* path, int flag) { return MakeGraphFromImageFile(path, flag == 0 ? 1 : 0, 0, 0); }

int ReadDividedGraphFile(const char* path, int count, int x_count, int y_count, int width, int height, int* handles,
                         int flag) {
  return MakeDivGraphsFromImageFile(path, count, x_count, y_count, width, height, handles, flag == 0 ? 1 : 0, 0);
}

int MakeGraphFromImageFile(const char* path, int transparent, int mirror, int movie_option) {
  if (g_GraphicsState.started == 0) return -1;
  // Waits for the window to be active before loading.
  WaitWhileInactive();
  GraphImage image;
  GraphImage alpha_image;
  int loaded = LoadImageFile(path, &image, &alpha_image);
  if (loaded >= 0) {
    // The alpha image is used only when the loader reported one (result 0).
    GraphImage* alpha = loaded == 0 ? &alpha_image : nullptr;
    if (mirror == 1) MirrorBoth(&image, alpha);
    int graph = MakeGraphFromGraphImage(&image, alpha, transparent, 0, 0);
    // The source file is recorded only for a graphic that was made; both images are freed whether
    // or not it was.
    if (graph >= 0) SetGraphSourceFile(graph, path, -1);
    FreeGraphImage(&image);
    if (alpha != nullptr) FreeGraphImage(&alpha_image);
    return graph;
  }
  // The file is opened only to learn whether it exists, then closed again.
  FileHandle file = OpenFileHandle(path, 0, 1, 0);
  if (file == 0) {
    WriteLogFormat("グラフィックファイル %s がありません", path);
    return -1;
  }
  CloseFileHandle(file);
  // The file exists but no image loader takes it: it may be a movie, which the movie layer makes.
  const MovieGraphHooks& movie = GetMovieGraphHooks();
  if (movie.make_graph == nullptr) {
    WriteLogFormat("右記のグラフィックファイルのロードに失敗しました：%s \n", path);
    return -1;
  }
  return movie.make_graph(path, movie_option);
}

int MakeDivGraphsFromImageFile(const char* path, int count, int x_count, int y_count, int width, int height,
                               int* handles, int transparent, int mirror) {
  // Unlike MakeGraphFromImageFile, this path has no movie fallback: any load failure returns -1.
  WaitWhileInactive();
  GraphImage image;
  GraphImage alpha_image;
  int loaded = LoadImageFile(path, &image, &alpha_image);
  if (loaded < 0) {
    WriteLogFormat("右記のグラフィックファイルのロードに失敗しました：%s", path);
    return -1;
  }
  GraphImage* alpha = loaded == 0 ? &alpha_image : nullptr;
  // The pixels are mirrored here; CreateDivGraphFromGraphImage then uses the same flag only to
  // walk the columns from right to left.
  if (mirror == 1) MirrorBoth(&image, alpha);
  int result = CreateDivGraphFromGraphImage(&image, alpha, count, x_count, y_count, width, height, handles,
                                            transparent, mirror, 0);
  if (result == 0) {
    // The number of pieces filled is the smaller of count and the grid: count 10 on a 3 by 2 grid
    // fills 6 handles.
    int made = count < x_count * y_count ? count : x_count * y_count;
    for (int i = 0; i < made; ++i) SetGraphSourceFile(handles[i], path, -1);
  }
  FreeGraphImage(&image);
  if (alpha != nullptr) FreeGraphImage(&alpha_image);
  return result;
}

int CreateDivGraphFromGraphImage(GraphImage* image, GraphImage* alpha_image, int count, int x_count, int y_count,
                                 int width, int height, int* handles, int transparent, int mirror, int /*ignored*/) {
  // Passes mirror_b 0, so MakeGraphFromGraphImage does not mirror again; the pieces take their
  // pixels from this whole graphic.
  int whole = MakeGraphFromGraphImage(image, alpha_image, transparent, mirror, 0);
  if (whole < 0) return -1;
  int made = 0;
  for (int row = 0, y = 0; row < y_count && made < count; ++row, y += height) {
    // When mirroring, a row starts at its last column: with 3 columns of 32, x goes 64, 32, then
    // 0.
    int x = mirror == 1 ? width * (x_count - 1) : 0;
    for (int column = 0; column < x_count && made < count; ++column) {
      int piece = CreateSubGraph(x, y, width, height, whole);
      if (piece < 0) {
        WriteLogText("グラフィックの分割に失敗しました in CreateDivGraphFromGraphImage\n");
        // On a failed piece, every handle made so far and the whole graphic are released, so
        // nothing is left half made.
        for (int i = 0; i < made; ++i) ReleaseGraph(handles[i], 0);
        ReleaseGraph(whole, 0);
        return -1;
      }
      handles[made++] = piece;
      x += mirror == 1 ? -width : width;
    }
  }
  // The pieces share the whole graphic's store through its reference count, so releasing the whole
  // leaves them drawable.
  ReleaseGraph(whole, 0);
  return 0;
}

int MakeGraphFromGraphImage(GraphImage* image, GraphImage* alpha_image, int /*transparent*/, int mirror_a,
                            int mirror_b) {
  // Each layout's spare mask is updated in place in the caller's image before the store is
  // allocated.
  UpdateColorLayoutSpareMask(&image->layout);
  if (alpha_image != nullptr) UpdateColorLayoutSpareMask(&alpha_image->layout);
  // Mirroring needs both flags to be 1; the divided path passes mirror_b 0, so it never mirrors
  // here.
  bool mirror = mirror_a == 1 && mirror_b == 1;
  if (mirror) MirrorBoth(image, alpha_image);
  int graph = AllocGraphForGraphImage(image, alpha_image, 0);
  if (graph >= 0 && TransferGraphImageToGraph(nullptr, image, alpha_image, 0, 0, graph, 0) != 0) {
    // A graphic whose pixels never arrived would draw garbage: give the handle back.
    ReleaseGraph(graph, 0);
    graph = -1;
  }
  // The second mirror turns the caller's pixels back after the transfer.
  if (mirror) MirrorBoth(image, alpha_image);
  return graph;
}

int ReplaceGraphPixels(GraphImage* image, GraphImage* alpha_image, int graph, int /*ignored*/, int mirror_a,
                       int mirror_b) {
  UpdateColorLayoutSpareMask(&image->layout);
  if (alpha_image != nullptr) UpdateColorLayoutSpareMask(&alpha_image->layout);
  GraphRecord* record = LookupGraphRecord(graph);
  // The image, and any alpha image, must match the graphic's size exactly, or nothing is written.
  if (record == nullptr || !SameSize(image, record)) return -1;
  if (alpha_image != nullptr && !SameSize(alpha_image, record)) return -1;
  bool mirror = mirror_a == 1 && mirror_b == 1;
  if (mirror) MirrorBoth(image, alpha_image);
  TransferGraphImageToGraph(nullptr, image, alpha_image, 0, 0, graph, 0);
  if (mirror) MirrorBoth(image, alpha_image);
  return 0;
}

int ReplaceGraphPixelsFromMemory(const void* image_block, int size, int graph, const void* alpha_block,
                                 int alpha_size, int /*ignored*/, int mirror) {
  GraphImage image{};
  GraphImage alpha_image{};
  // Without an alpha block no alpha image is looked for (there is no file name to derive one from).
  int alpha_source = alpha_block != nullptr ? ALPHA_IMAGE_FROM_MEMORY : -1;
  int loaded = LoadGraphImageWithAlpha(nullptr, image_block, size, 1, alpha_block, alpha_size, alpha_source, &image,
                                       &alpha_image, 0);
  if (loaded < 0) return -1;
  GraphImage* alpha = loaded == 0 ? &alpha_image : nullptr;
  if (mirror == 1) MirrorBoth(&image, alpha);
  // The pixels were already mirrored above, so both mirror flags are passed as 0.
  int result = ReplaceGraphPixels(&image, alpha, graph, 0, 0, 0);
  FreeGraphImage(&image);
  if (alpha != nullptr) FreeGraphImage(&alpha_image);
  return result;
}

// No alpha image, no spare-mask update and no mirroring.
int ReplaceGraphPixelsPlain(GraphImage* image, int graph) {
  GraphRecord* record = LookupGraphRecord(graph);
  if (record == nullptr || !SameSize(image, record)) return -1;
  TransferGraphImageToGraph(nullptr, image, nullptr, 0, 0, graph, 0);
  return 0;
}

int CreateSubGraph(int x, int y, int width, int height, int source_graph) {
  GraphRecord* source = LookupGraphRecord(source_graph);
  if (source == nullptr) return -1;
  // The start must lie inside the source, while a size that runs past the edge is cut back: from a
  // 100-wide source, x = 90 and width 32 give width 10.
  if (x < 0 || y < 0 || x >= source->width || y >= source->height) return -1;
  if (x + width > source->width) width = source->width - x;
  if (y + height > source->height) height = source->height - y;
  // A piece of no pixels would be a graphic nothing can draw.
  if (width <= 0 || height <= 0) return -1;
  int graph = AllocGraphRecord();
  GraphRecord* record = LookupGraphRecord(graph);
  // The source is looked up again after the allocation, so the pointer used below is taken after
  // the table has changed.
  source = LookupGraphRecord(source_graph);
  record->store = source->store;
  // The new record shares the source's store, and the count keeps that store alive after the
  // source is released.
  ++record->store->reference_count;
  SetGraphSourceFile(graph, nullptr, source_graph);
  record->source_x = source->source_x + x;
  record->source_y = source->source_y + y;
  record->loader_option = source->loader_option;
  // The offsets add to the source's own, so a piece of a piece is still placed relative to the
  // store's origin.
  record->x_in_store = source->x_in_store + x;
  record->y_in_store = source->y_in_store + y;
  record->width = width;
  record->height = height;
  BuildGraphDrawTiles(graph);
  return graph;
}

int CreateBlankGraph(int width, int height, int /*ignored*/) {
  // Before start-up the table is emptied again by the start, which would lose the graphic.
  if (g_GraphicsState.started == 0) return -1;
  WaitWhileInactive();
  if (width <= 0 || height <= 0) return -1;
  int graph = AllocGraphRecord();
  // Whether the store has alpha comes from the settings for new graphics.
  if (SetupGraphStore(graph, width, height, g_DrawState.new_graph.blank_alpha, 0, 0, -1) != 0) return -1;
  return graph;
}

}  // namespace tervalo
