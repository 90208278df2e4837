// graph_transfer.cpp -- image pixels into a software store, clipped to both the image and the graphic.
#include "engine/graphics/graph_transfer.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/graphics/device/graph_textures.h"
#include "engine/graphics/device/graph_transfer_device.h"
#include "engine/graphics/device/vertex_batch.h"
#include "engine/graphics/draw_functions.h"
#include "engine/graphics/draw_target.h"
#include "engine/graphics/graph_record.h"
#include "engine/graphics/graphics_state.h"
#include "engine/image/memimg_transfer.h"
#include "engine/softrender/softrender.h"

namespace tervalo {

namespace {

// A paletted store's key is the first palette entry that equals the colour key's pixel code.
void ChoosePaletteKey(GraphOriginalImage* store) {
  // Only paletted images with a palette are changed. The key is matched against the palette as
  // colour only: 24 bits for XRGB8888 palettes, 16 bits otherwise.
  MemImgBody* body = store->image.body;
  if (body == nullptr || body->palette_flag == 0 || body->palette == nullptr) return;
  uint32_t c = store->transparent_color;
  int format = body->format;
  uint32_t code = ComposePixelCode(GetMemImgColorLayout(format, 0, 0), static_cast<int>((c >> 16) & 0xFF),
                                   static_cast<int>((c >> 8) & 0xFF), static_cast<int>(c & 0xFF), 0);
  uint32_t index = 0;
  // Scans all 256 entries and takes the first match. With no match the key stays at index 0.
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t entry = format == MEMIMG_FORMAT_XRGB8888 ? (static_cast<const uint32_t*>(body->palette)[i] & 0xFFFFFF)
                                                      : static_cast<const uint16_t*>(body->palette)[i];
    uint32_t want = format == MEMIMG_FORMAT_XRGB8888 ? (code & 0xFFFFFF) : (code & 0xFFFF);
    if (entry == want) {
      index = i;
      break;
    }
  }
  body->transparent_color = index;
}

}  // namespace

// Clips the source rectangle to the image, then the destination to the graphic (store_mode 0) or
// to the whole store (store_mode nonzero). An empty source rectangle returns 0, but a rectangle
// clipped away returns -1. Destination coordinates are relative to the graphic unless store_mode
// is set.
int TransferImageToGraphTextures(int graph, const RECT* source_rect, int destination_x, int destination_y,
                                 GraphImage* image, GraphImage* alpha_image, int /*blend_image*/, int transparency,
                                 int store_mode) {
  if (g_GraphicsState.started == 0) return -1;
  GraphRecord* record = LookupGraphRecord(graph);
  if (record == nullptr || record->store == nullptr || source_rect == nullptr || image == nullptr) return -1;
  int x = source_rect->left;
  int y = source_rect->top;
  int width = source_rect->right - source_rect->left;
  int height = source_rect->bottom - source_rect->top;
  if (width < 1 || height < 1) return 0;
  GraphOriginalImage* store = record->store;
  bool hardware = IsHardwareStore(store);
  // Queued quads may still sample the textures about to change.
  if (hardware) FlushVertexBatch();

  // The source rectangle may not reach outside the image (a file reloaded smaller than its graphic).
  if (x < 0) {
    // Cropping on the left shifts the destination to match; e.g. left -3 with width 10 gives x 0,
    // width 7 and destination_x + 3.
    destination_x -= x;
    width += x;
    x = 0;
  }
  if (y < 0) {
    destination_y -= y;
    height += y;
    y = 0;
  }
  // E.g. an image 100 wide with x 90 and width 20 leaves width 10.
  width = std::min(width, image->width - x);
  height = std::min(height, image->height - y);
  // Nor may the destination reach outside the graphic (or the store).
  int bound_width = store_mode != 0 ? store->width : record->width;
  int bound_height = store_mode != 0 ? store->height : record->height;
  // A negative destination is rejected rather than clipped.
  if (destination_x < 0 || destination_y < 0) return -1;
  width = std::min(width, bound_width - destination_x);
  height = std::min(height, bound_height - destination_y);
  if (width < 1 || height < 1) return -1;
  if (hardware) {
    RECT source{x, y, x + width, y + height};
    return TransferImageToDeviceTextures(record, source, destination_x, destination_y, image, alpha_image,
                                         transparency, store_mode);
  }
  if (store_mode == 0) {
    // The software path writes into the shared store image, so graphic-relative coordinates are
    // moved by the graphic's position in it.
    destination_x += record->x_in_store;
    destination_y += record->y_in_store;
  }
  // The software store holds plain pixels: block-compressed images are expanded first.
  if (DecompressGraphImageBlocks(image) != 0 || (alpha_image != nullptr && DecompressGraphImageBlocks(alpha_image) != 0)) {
    WriteLogText("標準イメージ用のメモリ確保に失敗しました\n");
    return -1;
  }
  CopyGraphImageToMemImg(image, alpha_image, &store->image, x, y, width, height, destination_x, destination_y,
                         transparency);
  // Transferred pixels may bring a new palette, so the key entry is looked up again.
  if (store->request.palette != 0) ChoosePaletteKey(store);
  return 0;
}

// Records the file, the image position and the loader option, then copies a rectangle of the
// graphic's own size starting at that position. Transparency is passed as 1 when the
// transfer-transparency setting is 0.
int TransferGraphImageToGraph(const char* path, GraphImage* image, GraphImage* alpha_image, int source_x,
                              int source_y, int graph, int loader_option) {
  if (g_GraphicsState.started == 0) return -1;
  GraphRecord* record = LookupGraphRecord(graph);
  if (record == nullptr) return -1;
  SetGraphSourceFile(graph, path, -1);
  record->source_x = source_x;
  record->source_y = source_y;
  record->loader_option = loader_option;
  RECT rect{source_x, source_y, source_x + record->width, source_y + record->height};
  return TransferImageToGraphTextures(graph, &rect, 0, 0, image, alpha_image, record->store->request.blend_image,
                                      g_DrawState.transfer_transparency == 0 ? 1 : 0, 0);
}

int TransferGraphImageRectToGraph(const char* path, GraphImage* image, GraphImage* alpha_image,
                                  const RECT* source_rect, int destination_x, int destination_y, int graph,
                                  int loader_option) {
  if (g_GraphicsState.started == 0 || source_rect == nullptr) return -1;
  GraphRecord* record = LookupGraphRecord(graph);
  if (record == nullptr) return -1;
  SetGraphSourceFile(graph, path, -1);
  // The stored position is where the graphic's origin lies in the image; e.g. a rectangle at left
  // 50 written to destination_x 10 gives 40.
  record->source_x = source_rect->left - destination_x;
  record->source_y = source_rect->top - destination_y;
  record->loader_option = loader_option;
  return TransferImageToGraphTextures(graph, source_rect, destination_x, destination_y, image, alpha_image,
                                      record->store->request.blend_image,
                                      g_DrawState.transfer_transparency == 0 ? 1 : 0, 0);
}

int PaintGraphSolid(int graph, int red, int green, int blue, int alpha) {
  GraphRecord* record = LookupGraphRecord(graph);
  if (record == nullptr || record->store == nullptr) return -1;
  // Colour channels are clamped to 0..255. Only the hardware path uses alpha, clamped the same
  // way.
  red = std::clamp(red, 0, 255);
  green = std::clamp(green, 0, 255);
  blue = std::clamp(blue, 0, 255);
  if (IsHardwareStore(record->store)) return PaintDeviceGraphSolid(record, red, green, blue, std::clamp(alpha, 0, 255));
  RECT whole{0, 0, record->width, record->height};
  // The current draw settings go to the software renderer before it fills the graphic's view.
  HandDrawSettingsToRenderer();
  FillRectMemImg(&record->view, &whole, PackScreenColor(red, green, blue));
  return 0;
}

}  // namespace tervalo
