// graph_record.h -- graphic handles: the table, the record behind each handle and the store it shares.
#pragma once

#include <cstdint>

#include "engine/graphics/draw_state.h"
#include "engine/graphics/graphics.h"
#include "engine/image/memimg.h"

namespace tervalo::platform {
class IDirect3DTexture9;
class IDirect3DSurface9;
}  // namespace tervalo::platform

namespace tervalo {

inline constexpr int GRAPH_HANDLE_MAX = 32768;

// Store format indices: 0-13 name device texture formats, 15-18 software stores.
enum GraphFormatIndex {
  GRAPH_FORMAT_RGB16 = 0,
  GRAPH_FORMAT_RGB32 = 1,
  GRAPH_FORMAT_ALPHA16 = 2,
  GRAPH_FORMAT_ALPHA32 = 3,
  GRAPH_FORMAT_ALPHATEST16 = 4,
  GRAPH_FORMAT_ALPHATEST32 = 5,
  GRAPH_FORMAT_DXT1 = 6,
  GRAPH_FORMAT_DXT2 = 7,
  GRAPH_FORMAT_DXT3 = 8,
  GRAPH_FORMAT_DXT4 = 9,
  GRAPH_FORMAT_DXT5 = 10,
  GRAPH_FORMAT_TARGET16 = 11,
  GRAPH_FORMAT_TARGET32 = 12,
  GRAPH_FORMAT_TARGET_ALPHA32 = 13,
  GRAPH_FORMAT_SOFT16 = 15,
  GRAPH_FORMAT_SOFT_ALPHA16 = 16,
  GRAPH_FORMAT_SOFT32 = 17,
  GRAPH_FORMAT_SOFT_ALPHA32 = 18,
};

// What a store is made with; the first byte tells the mode.
struct GraphFormatRequest {
  uint8_t hardware;
  uint8_t alpha;
  uint8_t drawable;
  uint8_t software;
  uint8_t system_copy;
  uint8_t block_compression;
  uint8_t mip_levels;
  uint8_t alpha_test;
  uint8_t color_bits;
  uint8_t blend_image;
  uint8_t palette;
};

// One texture of a hardware store.
struct GraphTextureTile {
  platform::IDirect3DTexture9* texture;
  platform::IDirect3DTexture9* staging;   // system-memory copy the texture is written through, or null
  platform::IDirect3DSurface9* surface;   // level 0; a drawable graphic's render target
  platform::IDirect3DSurface9* extra;     // nothing makes it
  int x, y;                               // position in the image
  int width, height;                      // the image part the texture holds
  int texture_width, texture_height;      // powers of two
};

struct GraphTileCorner {
  float x, y, u, v;
};

// A graphic's piece lying in one texture: top-left, top-right, bottom-left, bottom-right corners.
struct GraphDrawTile {
  int destination_x, destination_y;
  int source_x, source_y;
  int width, height;
  GraphTileCorner corners[4];
  uint8_t upper_left[4];                  // the corner lies on or above the bottom-left to top-right diagonal
  GraphTextureTile* tile;
};

// The store: the pixels, shared by a graphic and every graphic cut from it.
struct GraphOriginalImage {
  int reference_count;
  int format_index;
  GraphFormatRequest request;
  uint32_t transparent_color;  // 0x00RRGGBB in force when the store was made
  int width;
  int height;
  MEMIMG image;                // software store: the pixels
  MEMIMG* second_image;        // released with the store when set; nothing creates it
  int mip_levels;              // hardware store
  int tile_count;
  GraphTextureTile* tiles;     // tracked block of tile_count tiles
};

struct GraphSourceName {
  int reference_count;
  char path[1];  // NUL-terminated, allocated to its length
};

// One graphic. The record never moves once allocated (its software view lives inside it), so a pointer
// from LookupGraphRecord stays good until the graphic is released.
struct GraphRecord {
  uint32_t check;
  int handle;
  int* delete_notify;
  GraphOriginalImage* store;
  int movie_handle;
  GraphSourceName* source_name;
  int source_x;
  int source_y;
  int loader_option;
  int x_in_store;
  int y_in_store;
  int width;
  int height;
  void* work_buffers[2];
  MEMIMG view;  // software store: the graphic's rectangle of the store's image
  // Hardware store: one draw tile per texture the graphic's rectangle overlaps (a tracked block).
  int draw_tile_count;
  GraphDrawTile* draw_tiles;
};

struct GraphTable {
  GraphRecord* slots[GRAPH_HANDLE_MAX];
  int live_count;
  int end_index;
  int next_check;
};

extern GraphTable g_GraphTable;


int AllocGraphRecord();
GraphRecord* LookupGraphRecord(int handle);
int IsGraphHandleValid(int handle);
int SetGraphDeleteNotify(int graph, int* notify);
int SetGraphSourceFile(int graph, const char* path, int source_graph);

int SetNewGraphColorBits(int bits);
int GetNewGraphColorBits();
int SetNewGraphDrawableFlag(int flag);
int GetNewGraphDrawableFlag();
int SetNewGraphAlphaTestFlag(int flag);
int GetNewGraphAlphaTestFlag();
int SetNewBlankGraphAlphaFlag(int flag);
int GetNewBlankGraphAlphaFlag();
int SetNewGraphSystemCopyFlag(int flag);
int GetNewGraphSystemCopyFlag();
int SetTransferTransparencyFlag(int flag);
int GetNewGraphMovieFlag();

}  // namespace tervalo
