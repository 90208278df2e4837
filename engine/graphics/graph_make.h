// graph_make.h -- the further ways to make a graphic (image records, image files with options) and to replace its pixels.
#pragma once

#include "engine/graphics/graphics.h"

namespace tervalo {

struct GraphImage;

int MakeGraphFromImageFile(const char* path, int transparent, int mirror, int movie_option);
// A graphic showing the movie in this file; the graphic owns the movie.
int MakeDivGraphsFromImageFile(const char* path, int count, int x_count, int y_count, int width, int height,
                               int* handles, int transparent, int mirror);
int MakeGraphFromGraphImage(GraphImage* image, GraphImage* alpha_image, int transparent, int mirror_a,
                            int mirror_b);
int CreateDivGraphFromGraphImage(GraphImage* image, GraphImage* alpha_image, int count, int x_count, int y_count,
                                 int width, int height, int* handles, int transparent, int mirror, int ignored);
int ReplaceGraphPixels(GraphImage* image, GraphImage* alpha_image, int graph, int ignored, int mirror_a,
                       int mirror_b);
int ReplaceGraphPixelsFromMemory(const void* image_block, int size, int graph, const void* alpha_block,
                                 int alpha_size, int ignored, int mirror);
int ReplaceGraphPixelsPlain(GraphImage* image, int graph);

}  // namespace tervalo
