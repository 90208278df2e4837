// graph_store.cpp -- software stores: the request a store is made with, its MEMIMG, and each graphic's view.
#include "engine/graphics/graph_store.h"

#include "engine/core/frame_events.h"
#include "engine/core/log.h"
#include "engine/core/tracked_memory.h"
#include "engine/graphics/backend.h"
#include "engine/graphics/device/graph_textures.h"
#include "engine/graphics/graphics_state.h"
#include "engine/graphics/screen_info.h"
#include "engine/image/memimg_transfer.h"
#include "engine/image/mip_chain.h"

namespace tervalo {

namespace {

// Builds the request for a software store. When new graphics are drawable, the drawable alpha
// setting replaces the caller's alpha, and no blend image is taken. The store is marked drawable
// unless it is a blend image. Colour bits come from the new-graphic setting, or from the screen
// when that setting is 0.
GraphFormatRequest BuildSoftwareRequest(int alpha, int palette) {
  const NewGraphSettings& s = g_DrawState.new_graph;
  GraphFormatRequest r = {};
  if (s.drawable == 1) {
    r.alpha = static_cast<uint8_t>(s.drawable_alpha);
  } else {
    r.alpha = static_cast<uint8_t>(alpha);
    r.blend_image = static_cast<uint8_t>(s.blend_image);
  }
  r.hardware = 0;
  r.color_bits = static_cast<uint8_t>(s.color_bits != 0 ? s.color_bits : GetScreenColorBits());
  r.palette = static_cast<uint8_t>(palette);
  r.software = 1;
  r.drawable = r.blend_image != 0 ? 0 : 1;
  return r;
}

// An explicit count other than -1 is used as given. For -1 the global setting decides: 0 gives one
// level, -1 gives the full chain for the size, and any other value is used as the count.
int MipLevelsFor(int mip_levels, int width, int height) {
  if (mip_levels != -1) return mip_levels;
  int setting = g_GraphicsState.mip_map_setting;
  if (setting == 0) return 1;
  if (setting != -1) return setting;
  return FullMipChainLength(width, height);
}

// Hardware stores: one device texture format chosen from what the pixels need.
GraphFormatRequest BuildHardwareRequest(int alpha, int block_compression, int mip_levels) {
  // When new graphics are drawable, the store gets a system copy and no compression, mip levels,
  // alpha test or blend image. Colour bits fall back to 32 when the caller asked for alpha, else
  // to the screen's bits; e.g. alpha 1 with setting 0 gives 32.
  const NewGraphSettings& s = g_DrawState.new_graph;
  GraphFormatRequest r = {};
  r.hardware = 1;
  if (s.drawable == 1) {
    r.alpha = static_cast<uint8_t>(s.drawable_alpha);
    r.drawable = 1;
    r.system_copy = 1;
  } else {
    r.alpha = static_cast<uint8_t>(alpha);
    r.system_copy = static_cast<uint8_t>(s.system_copy);
    r.block_compression = static_cast<uint8_t>(block_compression);
    r.mip_levels = static_cast<uint8_t>(mip_levels);
    r.alpha_test = static_cast<uint8_t>(s.alpha_test);
    r.blend_image = static_cast<uint8_t>(s.blend_image);
  }
  r.color_bits = static_cast<uint8_t>(s.color_bits != 0 ? s.color_bits : (alpha == 1 ? 32 : GetScreenColorBits()));
  r.software = 0;
  // Alpha test is kept only for stores without an alpha channel.
  if (r.alpha != 0) r.alpha_test = 0;
  // A blend image overrides everything before it: 32 bits with alpha, not drawable, no alpha test.
  if (r.blend_image != 0) {
    r.color_bits = 32;
    r.alpha = 1;
    r.drawable = 0;
    r.alpha_test = 0;
  }
  return r;
}

// Logs the message and releases the handle, so a caller that returns this -1 leaves no half-made
// graphic behind.
int FailStore(int graph, const char* message) {
  WriteLogText(message);
  ReleaseGraph(graph, 0);
  return -1;
}

}  // namespace

// Hands off to the backend's make_store, which is SetupDeviceGraphStore or SetupSoftGraphStore.
// Every failure after the lookup releases the handle, so callers must not use it again. An unknown
// handle returns -1 and releases nothing.
int SetupGraphStore(int graph, int width, int height, int alpha, int palette, int block_compression,
                    int mip_levels) {
  if (LookupGraphRecord(graph) == nullptr) return -1;
  // A store of no pixels cannot be drawn or cut; refuse it before anything is made.
  if (width <= 0 || height <= 0) {
    ReleaseGraph(graph, 0);
    return -1;
  }
  return Backend().make_store(graph, width, height, alpha, palette, block_compression, mip_levels);
}

int SetupDeviceGraphStore(int graph, int width, int height, int alpha, int /*palette*/, int block_compression,
                          int mip_levels) {
  GraphFormatRequest request = BuildHardwareRequest(alpha, block_compression, MipLevelsFor(mip_levels, width, height));
  // Draw tiles need the finished store, so they are built second; either failure releases the
  // graphic.
  if (SetupHardwareStore(LookupGraphRecord(graph), request, width, height) != 0 || BuildGraphDrawTiles(graph) != 0) {
    ReleaseGraph(graph, 0);
    return -1;
  }
  return 0;
}

int SetupSoftGraphStore(int graph, int width, int height, int alpha, int palette, int /*block_compression*/,
                        int /*mip_levels*/) {
  GraphFormatRequest request = BuildSoftwareRequest(alpha, palette);
  // Zeroed memory leaves second_image and the tile fields null, and format_index 0 until it is set
  // below.
  auto* store = static_cast<GraphOriginalImage*>(
      AllocTrackedMemoryZeroed(sizeof(GraphOriginalImage), __FILE__, __LINE__));
  if (store == nullptr) {
    return FailStore(graph, "グラフィックのオリジナル画像データ保存用メモリの確保に失敗しました\n");
  }
  store->request = request;
  store->transparent_color = g_DrawState.transparent_color;
  store->width = width;
  store->height = height;
  // This graphic holds the first reference; ReleaseStore frees the store only when the count drops
  // to zero.
  store->reference_count = 1;
  GraphRecord* record = LookupGraphRecord(graph);
  record->store = store;
  // A new graphic covers its whole store from the origin.
  record->x_in_store = 0;
  record->y_in_store = 0;
  record->width = width;
  record->height = height;

  if (request.blend_image != 0) {
    if (CreateMemImg(&store->image, width, height, -1, 0, MEMIMG_FORMAT_MONO8, 0, 0, 0, nullptr) < 0) {
      return FailStore(graph, "ブレンド画像用メモリイメージの作成に失敗しました\n");
    }
  } else {
    // Only exactly 16 bits gives RGB565; any other bit count gets XRGB8888.
    int format = request.color_bits == 16 ? MEMIMG_FORMAT_RGB565 : MEMIMG_FORMAT_XRGB8888;
    // The alpha variant directly follows its plain index: 16 bits with alpha gives 15 + 1 = 16
    // (SOFT_ALPHA16), 32 bits without alpha gives 17.
    store->format_index =
        (request.color_bits == 16 ? GRAPH_FORMAT_SOFT16 : GRAPH_FORMAT_SOFT32) + (request.alpha != 0 ? 1 : 0);
    // Paletted stores keep this key; ChoosePaletteKey sets their real key after pixels are
    // transferred.
    uint32_t key = 0xFFFF;
    if (request.palette == 0) {
      uint32_t c = store->transparent_color;
      // Splits the 0x00RRGGBB key into channels; e.g. 0x00FF00FF gives 255, 0, 255, packed into
      // the store format's pixel code.
      key = ComposePixelCode(GetMemImgColorLayout(format, request.alpha, 0), static_cast<int>((c >> 16) & 0xFF),
                             static_cast<int>((c >> 8) & 0xFF), static_cast<int>(c & 0xFF), 0);
    }
    if (CreateMemImg(&store->image, width, height, -1, key, format, request.palette, request.alpha, 0, nullptr) < 0) {
      return FailStore(graph, "メモリイメージの作成に失敗しました\n");
    }
  }
  // New pixels are zero, so a blank graphic starts black rather than with whatever the heap held.
  WipeMemImg(&store->image, nullptr, 0);
  // For a software store this makes the graphic's view of the store image.
  if (BuildGraphDrawTiles(graph) != 0) {
    ReleaseGraph(graph, 0);
    return -1;
  }
  return 0;
}

// Can be called again after the graphic's rectangle changes: a software view is released first,
// then remade over x_in_store, y_in_store, width and height. Hardware stores build their own
// tiles.
int BuildGraphDrawTiles(int graph) {
  GraphRecord* record = LookupGraphRecord(graph);
  if (record == nullptr || record->store == nullptr) return -1;
  if (IsHardwareStore(record->store)) return BuildHardwareDrawTiles(record);
  if (IsMemImgValid(&record->view) != 0) ReleaseMemImg(&record->view);
  MakeMemImgView(&record->view, &record->store->image, record->x_in_store, record->y_in_store, record->width,
                 record->height);
  return 0;
}

int AllocGraphForGraphImage(const GraphImage* image, const GraphImage* alpha_image, int /*ignored*/) {
  if (g_GraphicsState.started == 0) return -1;
  WaitWhileInactive();
  // A separate alpha image must match the colour image pixel for pixel in size.
  if (alpha_image != nullptr && (alpha_image->width != image->width || alpha_image->height != image->height)) {
    return -1;
  }
  const ColorLayout& layout = image->layout;
  int has_alpha_bits = layout.alpha_mask != 0 ? 1 : 0;
  int alpha = (has_alpha_bits != 0 || alpha_image != nullptr) ? 1 : 0;
  // A palette is used only for one-byte pixels with no alpha of either kind; e.g. an 8-bit indexed
  // image with no alpha image gets palette 1 and alpha 0.
  int palette = (layout.bytes_per_pixel == 1 && has_alpha_bits == 0 && alpha_image == nullptr) ? 1 : 0;
  int graph = AllocGraphRecord();
  // A mip_count of 0 becomes -1, so MipLevelsFor applies the global setting on the device path.
  if (SetupGraphStore(graph, image->width, image->height, alpha, palette, layout.block_compression,
                      image->mip_count != 0 ? image->mip_count : -1) != 0) {
    // SetupGraphStore has already released the handle on this path.
    return -1;
  }
  return graph;
}

}  // namespace tervalo
