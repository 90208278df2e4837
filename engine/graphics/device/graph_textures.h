// graph_textures.h -- hardware stores: their texture tiles, the device textures, and each graphic's draw tiles.
#pragma once

#include "engine/graphics/graph_record.h"
#include "platform/d3d9/d3d9.h"

namespace tervalo {

// Plans, allocates and fills a hardware store for a graphic that has none yet; 0, or -1 (nothing kept).
int SetupHardwareStore(GraphRecord* record, const GraphFormatRequest& request, int width, int height);
int CreateGraphTextures(GraphOriginalImage* store);
int ReleaseStoreTextures(GraphOriginalImage* store);
int ReleaseStoreTargetSurfaces(GraphOriginalImage* store);
// Frees the store's tile block after its textures are released.
void FreeHardwareStore(GraphOriginalImage* store);
int BuildHardwareDrawTiles(GraphRecord* record);
void FreeDrawTiles(GraphRecord* record);
// The device texture of the graphic's first draw tile, or null.
platform::IDirect3DTexture9* GetGraphDeviceTexture(int graph);
int ReleaseAllGraphTextures();
int CreateAllGraphTextures();
int IsHardwareStore(const GraphOriginalImage* store);

}  // namespace tervalo
