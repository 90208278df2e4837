// graph_textures.cpp -- hardware stores: tiling an image into textures, making and clearing them, draw tiles.
#include "engine/graphics/device/graph_textures.h"

#include <algorithm>
#include <cstring>

#include "engine/core/log.h"
#include "engine/core/tracked_memory.h"
#include "engine/graphics/device/device_record.h"
#include "engine/graphics/graph_formats.h"
#include "engine/graphics/graphics_state.h"
#include "engine/graphics/device/shaders.h"

namespace tervalo {

using namespace platform;

namespace {

// SetupHardwareStore keeps one static instance, so this array of GRAPH_TILE_MAX tiles is not on
// the stack, and copies out only the first count tiles.
struct TilePlan {
  int count;
  GraphTextureTile tiles[GRAPH_TILE_MAX];
};

// Square-only devices: each non-square tile keeps its first square; the rest follow all tiles.
bool SplitIntoSquares(TilePlan* plan) {
  int original = plan->count;
  for (int i = 0; i < original; ++i) {
    GraphTextureTile& t = plan->tiles[i];
    if (t.texture_width == t.texture_height) continue;
    int side = std::min(t.texture_width, t.texture_height);
    // Example: a 256×64 tile gives side 64 and ratio 4, adding three 64×64 tiles at x + 64, + 128
    // and + 192 while the original shrinks to 64×64. Running out of room returns false with the
    // plan only partly split.
    int ratio = std::max(t.texture_width, t.texture_height) / side;
    bool taller = t.texture_height > t.texture_width;
    for (int k = 1; k < ratio; ++k) {
      if (plan->count == GRAPH_TILE_MAX) return false;
      GraphTextureTile& extra = plan->tiles[plan->count++];
      extra = GraphTextureTile{};
      extra.x = taller ? t.x : t.x + side * k;
      extra.y = taller ? t.y + side * k : t.y;
      extra.texture_width = side;
      extra.texture_height = side;
    }
    t.texture_width = side;
    t.texture_height = side;
  }
  return true;
}

// Drawable and blend-image requests pass 1 as the last argument to PlanTextureTiling. Tiles are
// laid out row by row, left to right, each at the running sum of the sizes before it.
bool PlanTiles(const GraphFormatRequest& request, int width, int height, TilePlan* plan) {
  int single = (request.drawable != 0 || request.blend_image != 0) ? 1 : 0;
  int widths[GRAPH_TILE_MAX];
  int heights[GRAPH_TILE_MAX];
  int columns = PlanTextureTiling(width, widths, single);
  int rows = PlanTextureTiling(height, heights, single);
  if (columns <= 0 || rows <= 0 || columns * rows > GRAPH_TILE_MAX) return false;
  plan->count = 0;
  int y = 0;
  for (int j = 0; j < rows; ++j) {
    int x = 0;
    for (int i = 0; i < columns; ++i) {
      GraphTextureTile& t = plan->tiles[plan->count++];
      t = GraphTextureTile{};
      t.x = x;
      t.y = y;
      t.texture_width = widths[i];
      t.texture_height = heights[j];
      x += widths[i];
    }
    y += heights[j];
  }
  // Splitting happens before the visible sizes are set, so those sizes below are computed for the
  // final square tiles.
  if ((g_DeviceRoom.device.caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY) != 0 && !SplitIntoSquares(plan)) return false;
  for (int i = 0; i < plan->count; ++i) {
    GraphTextureTile& t = plan->tiles[i];
    // The visible part is clipped to the image. Example: image width 300 with texture widths 256
    // and 64 gives the second tile x 256 and width min(44, 64) = 44.
    t.width = std::min(width - t.x, t.texture_width);
    t.height = std::min(height - t.y, t.texture_height);
  }
  return true;
}

// Zeroes Pitch × rows bytes of each level it manages to lock, with rows halving per level down to
// 1.
void ClearLevels(IDirect3DTexture9* texture, int levels, int rows) {
  for (int level = 0; level < levels; ++level) {
    D3DLOCKED_RECT locked{};
    if (FAILED(texture->LockRect(level, &locked, nullptr, 0))) continue;
    std::memset(locked.pBits, 0, static_cast<size_t>(locked.Pitch) * static_cast<size_t>(rows));
    texture->UnlockRect(level);
    rows = std::max(1, rows / 2);
  }
}

// Picks the pool: the default pool for render targets and system-copy stores, otherwise the
// managed pool. A non-drawable system-copy store also gets a dynamic system-memory staging
// texture; that texture is written and then copied over with UpdateTexture. If creating the
// staging texture fails, the main texture is released.
int MakeTileTextures(GraphOriginalImage* store, GraphTextureTile* tile, D3DFORMAT format) {
  IDirect3DDevice9* d = Device();
  const GraphFormatRequest& r = store->request;
  // r refers to store->request, so the lines below see this change.
  if (g_DeviceRoom.device.device_ex != nullptr) store->request.system_copy = 1;
  bool drawable = r.drawable != 0;
  bool staged = !drawable && r.system_copy != 0;
  D3DPOOL pool = (drawable || r.system_copy != 0) ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED;
  int levels = std::max(1, store->mip_levels);
  if (FAILED(d->CreateTexture(tile->texture_width, tile->texture_height, levels,
                              drawable ? D3DUSAGE_RENDERTARGET : 0, format, pool, &tile->texture, nullptr))) {
    tile->texture = nullptr;
    WriteLogText("書き込み専用テクスチャの作成に失敗しました\n");
    return -1;
  }
  if (staged && FAILED(d->CreateTexture(tile->texture_width, tile->texture_height, levels, D3DUSAGE_DYNAMIC, format,
                                        D3DPOOL_SYSTEMMEM, &tile->staging, nullptr))) {
    tile->staging = nullptr;
    tile->texture->Release();
    tile->texture = nullptr;
    WriteLogText("メモリテクスチャの作成に失敗しました\n");
    return -1;
  }
  if (FAILED(tile->texture->GetSurfaceLevel(0, &tile->surface))) {
    tile->surface = nullptr;
    WriteLogText("テクスチャのサーフェスアドレスの取得に失敗しました\n");
    return -1;
  }
  // A render target is filled with colour 0. Block-compressed textures are left as created. Others
  // are zeroed, through the staging copy when there is one.
  if (drawable) {
    d->ColorFill(tile->surface, nullptr, 0);
  } else if (r.block_compression == 0) {
    ClearLevels(tile->staging != nullptr ? tile->staging : tile->texture, levels, tile->texture_height);
    if (tile->staging != nullptr) d->UpdateTexture(tile->staging, tile->texture);
  }
  return 0;
}

// Where a tile's piece of a graphic lies along one axis: in the graphic, in the texture, and how long.
void PlaceOnAxis(int tile, int tile_size, int graph, int graph_size, int* destination, int* source, int* size) {
  // Example: a tile at 256 of length 256 with a graphic at 200 of length 100 gives destination 56,
  // source 0 and size min(256, 44) = 44. A tile at 0 gives destination 0, source 200 and size
  // min(100, 56) = 56.
  if (tile > graph) {
    *destination = tile - graph;
    *source = 0;
    *size = std::min(tile_size, graph + graph_size - tile);
  } else {
    *destination = 0;
    *source = graph - tile;
    *size = std::min(graph_size, tile + tile_size - graph);
  }
}

}  // namespace

// A store counts as hardware when it exists and its request does not set software.
int IsHardwareStore(const GraphOriginalImage* store) { return store != nullptr && store->request.software == 0; }

// The record is attached to the new store, with offsets 0 and its full size, before any texture is
// made, and the result of creating the textures is returned as the function's result. The store
// starts with a reference count of 1.
int SetupHardwareStore(GraphRecord* record, const GraphFormatRequest& request, int width, int height) {
  static TilePlan plan;
  if (!PlanTiles(request, width, height, &plan)) {
    WriteLogText("グラフィックのテクスチャ分割数が多すぎます\n");
    return -1;
  }
  // A draw target is one render-target texture: a store that needs more cannot be drawn into.
  if (request.drawable != 0 && plan.count > 1) {
    WriteLogText("描画可能グラフィックが大きすぎます\n");
    return -1;
  }
  // Both blocks are zeroed, so every tile's texture pointer starts null and CreateGraphTextures
  // creates each one.
  auto* store = static_cast<GraphOriginalImage*>(AllocTrackedMemoryZeroed(sizeof(GraphOriginalImage), __FILE__, __LINE__));
  auto* tiles = static_cast<GraphTextureTile*>(
      AllocTrackedMemoryZeroed(static_cast<int64_t>(sizeof(GraphTextureTile)) * plan.count, __FILE__, __LINE__));
  if (store == nullptr || tiles == nullptr) {
    FreeTrackedMemory(store);
    FreeTrackedMemory(tiles);
    WriteLogText("グラフィックのオリジナル画像データ保存用メモリの確保に失敗しました\n");
    return -1;
  }
  std::copy(plan.tiles, plan.tiles + plan.count, tiles);
  store->request = request;
  store->transparent_color = g_DrawState.transparent_color;
  store->width = width;
  store->height = height;
  store->reference_count = 1;
  store->format_index = MapGraphFormatRequestToIndex(&request);
  store->mip_levels = request.mip_levels;
  store->tile_count = plan.count;
  store->tiles = tiles;
  record->store = store;
  record->x_in_store = 0;
  record->y_in_store = 0;
  record->width = width;
  record->height = height;
  return CreateGraphTextures(store);
}

// Leaves software stores alone and skips tiles that still hold a texture, so after
// ReleaseStoreTextures it recreates only what was released. It stops at the first tile that fails.
int CreateGraphTextures(GraphOriginalImage* store) {
  if (Device() == nullptr) return -1;
  if (!IsHardwareStore(store)) return 0;
  D3DFORMAT format = g_DeviceRoom.device.formats[store->format_index];
  if (format == D3DFMT_UNKNOWN) {
    WriteLogText("指定のフォーマットで作成できるテクスチャフォーマットがありませんでした\n");
    return -1;
  }
  for (int i = 0; i < store->tile_count; ++i) {
    GraphTextureTile* tile = &store->tiles[i];
    if (tile->texture != nullptr) continue;
    if (MakeTileTextures(store, tile, format) != 0) return -1;
  }
  return 0;
}

// Releases each tile's surface, texture and staging copy, but keeps the tile layout, so
// CreateGraphTextures can rebuild the textures later.
int ReleaseStoreTextures(GraphOriginalImage* store) {
  if (!IsHardwareStore(store)) return 0;
  for (int i = 0; i < store->tile_count; ++i) {
    GraphTextureTile& t = store->tiles[i];
    ReleaseAndClear(t.surface);
    ReleaseAndClear(t.texture);
    ReleaseAndClear(t.staging);
  }
  return 0;
}

// Only drawable stores take part, and only each tile's extra member is released; the textures
// stay.
int ReleaseStoreTargetSurfaces(GraphOriginalImage* store) {
  if (!IsHardwareStore(store) || store->request.drawable == 0) return 0;
  for (int i = 0; i < store->tile_count; ++i) ReleaseAndClear(store->tiles[i].extra);
  return 0;
}

void FreeHardwareStore(GraphOriginalImage* store) {
  FreeTrackedMemory(store->tiles);
  store->tiles = nullptr;
  store->tile_count = 0;
}

void FreeDrawTiles(GraphRecord* record) {
  FreeTrackedMemory(record->draw_tiles);
  record->draw_tiles = nullptr;
  record->draw_tile_count = 0;
}

// Counts the store tiles that overlap the graphic's rectangle, then gives each one a draw tile
// with its placement and four corners. With no overlap it fails and keeps the old draw tiles.
int BuildHardwareDrawTiles(GraphRecord* record) {
  GraphOriginalImage* store = record->store;
  int gx = record->x_in_store;
  int gy = record->y_in_store;
  int gw = record->width;
  int gh = record->height;
  int used = 0;
  for (int i = 0; i < store->tile_count; ++i) {
    const GraphTextureTile& t = store->tiles[i];
    // The overlap test is half-open: a tile from 256 of width 44 does not overlap a graphic
    // spanning 0..256.
    if (t.x < gx + gw && gx < t.x + t.width && t.y < gy + gh && gy < t.y + t.height) ++used;
  }
  if (used == 0) {
    WriteLogText("テクスチャ描画情報の作成に失敗しました\n");
    return -1;
  }
  // The old draw tiles are freed only once a replacement is known to be needed. If the allocation
  // then fails, the record is left with none.
  FreeDrawTiles(record);
  auto* tiles = static_cast<GraphDrawTile*>(
      AllocTrackedMemoryZeroed(static_cast<int64_t>(sizeof(GraphDrawTile)) * used, __FILE__, __LINE__));
  if (tiles == nullptr) {
    WriteLogText("画像描画情報格納用メモリの確保に失敗しました\n");
    return -1;
  }
  int n = 0;
  for (int i = 0; i < store->tile_count; ++i) {
    GraphTextureTile& t = store->tiles[i];
    if (!(t.x < gx + gw && gx < t.x + t.width && t.y < gy + gh && gy < t.y + t.height)) continue;
    GraphDrawTile& d = tiles[n++];
    PlaceOnAxis(t.x, t.width, gx, gw, &d.destination_x, &d.source_x, &d.width);
    PlaceOnAxis(t.y, t.height, gy, gh, &d.destination_y, &d.source_y, &d.height);
    for (int corner = 0; corner < 4; ++corner) {
      bool right = (corner & 1) != 0;
      bool bottom = (corner & 2) != 0;
      GraphTileCorner& c = d.corners[corner];
      // x and y are relative to the graphic; u and v are fractions of the texture. Example:
      // source_x 200, width 56 and texture width 256 give u 200/256 on the left and 1 on the
      // right.
      c.x = static_cast<float>(d.destination_x + (right ? d.width : 0));
      c.y = static_cast<float>(d.destination_y + (bottom ? d.height : 0));
      c.u = static_cast<float>(d.source_x + (right ? d.width : 0)) / static_cast<float>(t.texture_width);
      c.v = static_cast<float>(d.source_y + (bottom ? d.height : 0)) / static_cast<float>(t.texture_height);
      // The limit is the line from (0, gh) to (gw, 0), and upper_left is 1 for corners on or above
      // it. Example: gw 100, gh 50 and corner (40, 20) give limit 50 − 40 × 0.5 = 30, and since 20
      // ≤ 30 the flag is 1.
      double limit = static_cast<double>(gh) - static_cast<double>(c.x) * (static_cast<double>(gh) / gw);
      d.upper_left[corner] = static_cast<double>(c.y) <= limit ? 1 : 0;
    }
    // The draw tile points into store->tiles, so it is usable only while that block lives.
    d.tile = &t;
  }
  record->draw_tiles = tiles;
  record->draw_tile_count = used;
  return 0;
}

IDirect3DTexture9* GetGraphDeviceTexture(int graph) {
  GraphRecord* record = LookupGraphRecord(graph);
  if (record == nullptr || !IsHardwareStore(record->store) || record->draw_tile_count == 0) return nullptr;
  return record->draw_tiles[0].tile->texture;
}

// Walks every slot below end_index and releases the textures of each record's store, then the user
// shader objects. CreateAllGraphTextures is its counterpart.
int ReleaseAllGraphTextures() {
  for (int slot = 0; slot < g_GraphTable.end_index; ++slot) {
    GraphRecord* record = g_GraphTable.slots[slot];
    if (record != nullptr && record->store != nullptr) ReleaseStoreTextures(record->store);
  }
  ReleaseUserShaderObjects();
  return 0;
}

// Individual failures are ignored. The recreated textures hold what MakeTileTextures puts in them,
// not the earlier pixels.
int CreateAllGraphTextures() {
  for (int slot = 0; slot < g_GraphTable.end_index; ++slot) {
    GraphRecord* record = g_GraphTable.slots[slot];
    if (record != nullptr && record->store != nullptr) CreateGraphTextures(record->store);
  }
  CreateUserShaderObjects();
  return 0;
}

}  // namespace tervalo
