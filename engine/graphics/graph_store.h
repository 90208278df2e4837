// graph_store.h -- making a graphic's store for its pixels, and the view each graphic takes of it.
#pragma once

#include "engine/graphics/graph_record.h"

namespace tervalo {

struct GraphImage;

int SetupGraphStore(int graph, int width, int height, int alpha, int palette, int block_compression, int mip_levels);
// Each path's half of SetupGraphStore, reached through the path's table.
int SetupDeviceGraphStore(int graph, int width, int height, int alpha, int palette, int block_compression,
                          int mip_levels);
int SetupSoftGraphStore(int graph, int width, int height, int alpha, int palette, int block_compression,
                        int mip_levels);
int AllocGraphForGraphImage(const GraphImage* image, const GraphImage* alpha_image, int ignored);
int BuildGraphDrawTiles(int graph);

}  // namespace tervalo
