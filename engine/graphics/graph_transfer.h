// graph_transfer.h -- writing image pixels into a graphic's store, and filling a graphic with one colour.
#pragma once

#include "engine/core/rect.h"

namespace tervalo {

struct GraphImage;
// GDI bitmaps as transfer sources have no caller here, so only image records are taken.
int TransferImageToGraphTextures(int graph, const RECT* source_rect, int destination_x, int destination_y,
                                 GraphImage* image, GraphImage* alpha_image, int blend_image, int transparency,
                                 int store_mode);
int TransferGraphImageToGraph(const char* path, GraphImage* image, GraphImage* alpha_image, int source_x,
                              int source_y, int graph, int loader_option);
int TransferGraphImageRectToGraph(const char* path, GraphImage* image, GraphImage* alpha_image,
                                  const RECT* source_rect, int destination_x, int destination_y, int graph,
                                  int loader_option);
int PaintGraphSolid(int graph, int red, int green, int blue, int alpha);

}  // namespace tervalo
