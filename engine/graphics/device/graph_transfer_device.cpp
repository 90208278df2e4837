// graph_transfer_device.cpp -- image pixels converted into the textures (or render targets) of a hardware store.
#include "engine/graphics/device/graph_transfer_device.h"

#include <algorithm>
#include <cstring>

#include "engine/core/log.h"
#include "engine/core/tracked_memory.h"
#include "engine/graphics/device/device_record.h"
#include "engine/graphics/graph_formats.h"
#include "engine/graphics/device/graph_textures.h"
#include "engine/graphics/device/vertex_batch.h"
#include "engine/image/convert_pixels.h"
#include "engine/image/graph_image.h"
#include "engine/image/mip_chain.h"

namespace tervalo {

using namespace platform;

namespace {

// One piece of the transfer: where it lies in its texture and which source pixels it takes.
struct Piece {
  GraphTextureTile* tile;
  int texture_x, texture_y;   // inside the texture
  // The part of the image that lands in this piece, not the whole transfer.
  RECT source;                // in the image
};

// Pieces of every tile the destination rectangle overlaps; the tile offsets are in graphic (or store) space.
int CollectPieces(GraphRecord* record, const RECT& source, int dx, int dy, int store_mode, Piece* out, int capacity) {
  int width = source.right - source.left;
  int height = source.bottom - source.top;
  int count = 0;
  // Intersects the destination rectangle (dx, dy, width, height) with the tile's area. Example: dx
  // 100, width 200, tile_x 256 and tile_w 44 give 256..300, texture x texture_x0 + 0 and
  // source.left + 156.
  auto add = [&](GraphTextureTile* tile, int tile_x, int tile_y, int tile_w, int tile_h, int texture_x0,
                 int texture_y0) {
    int left = std::max(dx, tile_x);
    int top = std::max(dy, tile_y);
    int right = std::min(dx + width, tile_x + tile_w);
    int bottom = std::min(dy + height, tile_y + tile_h);
    // Once capacity is reached, further overlaps are dropped.
    if (left >= right || top >= bottom || count == capacity) return;
    out[count++] = Piece{tile, texture_x0 + left - tile_x, texture_y0 + top - tile_y,
                         RECT{source.left + left - dx, source.top + top - dy, source.left + right - dx,
                              source.top + bottom - dy}};
  };
  // Store mode uses the store tiles at their store positions with texture origin 0. Otherwise the
  // draw tiles are used in graphic space, with their texture origin at source_x and source_y.
  if (store_mode != 0) {
    GraphOriginalImage* store = record->store;
    for (int i = 0; i < store->tile_count; ++i) {
      GraphTextureTile* t = &store->tiles[i];
      add(t, t->x, t->y, t->width, t->height, 0, 0);
    }
  } else {
    for (int i = 0; i < record->draw_tile_count; ++i) {
      const GraphDrawTile& d = record->draw_tiles[i];
      add(d.tile, d.destination_x, d.destination_y, d.width, d.height, d.source_x, d.source_y);
    }
  }
  return count;
}

// Looks up the descriptor for level 0's format; the result is null for a format without a
// descriptor.
const ColorLayout* TextureLayout(IDirect3DTexture9* texture) {
  D3DSURFACE_DESC desc{};
  texture->GetLevelDesc(0, &desc);
  return GetFormatDescriptorByD3DFormat(static_cast<int>(desc.Format));
}

// Wraps ConvertPixelRect, passing the image, the optional alpha image and the colour key, with the
// remaining arguments fixed at 0.
int ConvertInto(uint8_t* bits, int pitch, const ColorLayout* layout, GraphImage* image, GraphImage* alpha_image,
                const RECT& source, int key_option, uint32_t key, int blend_image) {
  return ConvertPixelRect(bits, pitch, layout, image->pixels, image->pitch, &image->layout,
                          alpha_image != nullptr ? alpha_image->pixels : nullptr,
                          alpha_image != nullptr ? alpha_image->pitch : 0,
                          alpha_image != nullptr ? &alpha_image->layout : nullptr, 0, 0, &source, 0, key_option, key, 0,
                          0, blend_image, 0, 0);
}

// Filtering at the image edge must see the edge colour, not the texture's empty part.
void CopyEdges(uint8_t* bits, int pitch, int bytes, int width, int height, bool column, bool row) {
  // The column case copies each row's last pixel one to the right. The row case copies the last
  // row one down, including that extra pixel. The locked area must already include both.
  if (column) {
    for (int y = 0; y < height; ++y) {
      uint8_t* line = bits + static_cast<int64_t>(y) * pitch;
      std::memcpy(line + width * bytes, line + (width - 1) * bytes, bytes);
    }
  }
  if (row) {
    std::memcpy(bits + static_cast<int64_t>(height) * pitch, bits + static_cast<int64_t>(height - 1) * pitch,
                static_cast<size_t>((width + (column ? 1 : 0)) * bytes));
  }
}

constexpr const char* kLevelLockFailure = "ミップマップテクスチャのロックに失敗しました\n";

// Levels above 0 are made by halving the level below, inside the texture that was written.
int BuildMipLevels(IDirect3DTexture9* texture, const ColorLayout* layout, int levels, int width, int height) {
  // Each step locks the level below read-only and the current level writable. The width and height
  // are those of the level below, halving after each step down to 1: 256×64, then 128×32 and so
  // on.
  for (int level = 1; level < levels; ++level) {
    D3DLOCKED_RECT below{};
    D3DLOCKED_RECT above{};
    if (FAILED(texture->LockRect(level - 1, &below, nullptr, D3DLOCK_READONLY))) {
      WriteLogText(kLevelLockFailure);
      return -1;
    }
    if (FAILED(texture->LockRect(level, &above, nullptr, 0))) {
      // The level below is unlocked before returning, so no lock is left open.
      texture->UnlockRect(level - 1);
      WriteLogText(kLevelLockFailure);
      return -1;
    }
    ShrinkPixelsByHalf(layout, static_cast<uint8_t*>(above.pBits), above.Pitch, static_cast<const uint8_t*>(below.pBits),
                       below.Pitch, 0, 0, 0, 0, width, height);
    texture->UnlockRect(level);
    texture->UnlockRect(level - 1);
    width = std::max(1, width / 2);
    height = std::max(1, height / 2);
  }
  return 0;
}

// What a piece writes into one texture level.
struct LevelWrite {
  const ColorLayout* layout;
  GraphImage* image;        // the level's pixels (level 0: the image itself)
  GraphImage* alpha_image;  // likewise, or null
  int key_option;
  uint32_t key;
  int blend_image;
  // The message logged when locking fails, which differs for mipmapped textures.
  const char* lock_failure;
};

// The piece's part of one level: its rectangle halved `level` times, converted into the level, and the edge
// column and row copied where the texture reaches past the image.
int WriteTextureLevel(IDirect3DTexture9* target, int level, const Piece& p, const LevelWrite& w) {
  const GraphTextureTile* tile = p.tile;
  // The sizes of the tile's texture at this level.
  int level_width = MipLevelSide(tile->texture_width, level);
  int level_height = MipLevelSide(tile->texture_height, level);
  // Example: texture_x 100 at level 2 becomes 25. A piece starting past a small level writes
  // nothing.
  int x = p.texture_x >> level;
  int y = p.texture_y >> level;
  if (x >= level_width || y >= level_height) return 0;
  // The source rectangle is shifted the same way, clamped to the level image and kept at least one
  // pixel wide and tall.
  int left = std::min(p.source.left >> level, w.image->width - 1);
  int top = std::min(p.source.top >> level, w.image->height - 1);
  int right = std::max(left + 1, std::min(w.image->width, p.source.right >> level));
  int bottom = std::max(top + 1, std::min(w.image->height, p.source.bottom >> level));
  int width = std::min(right - left, level_width - x);
  int height = std::min(bottom - top, level_height - y);
  // True when the piece reaches the tile's visible edge at level 0, so the texture may extend past
  // the image there.
  bool at_right = p.texture_x + (p.source.right - p.source.left) == tile->width;
  bool at_bottom = p.texture_y + (p.source.bottom - p.source.top) == tile->height;
  // An edge is copied only when the level has room for it beyond the written pixels.
  bool column = at_right && x + width < level_width;
  bool row = at_bottom && y + height < level_height;
  // Only the written area, plus any edge column and row, is locked.
  RECT area{x, y, x + width + (column ? 1 : 0), y + height + (row ? 1 : 0)};
  D3DLOCKED_RECT locked{};
  if (FAILED(target->LockRect(level, &locked, &area, 0))) {
    WriteLogText(w.lock_failure);
    return -1;
  }
  auto* bits = static_cast<uint8_t*>(locked.pBits);
  RECT source{left, top, left + width, top + height};
  ConvertInto(bits, locked.Pitch, w.layout, w.image, w.alpha_image, source, w.key_option, w.key, w.blend_image);
  CopyEdges(bits, locked.Pitch, w.layout->bytes_per_pixel, width, height, column, row);
  target->UnlockRect(level);
  return 0;
}

// True when the image (and its alpha image) carry at least `levels` levels of their own.
bool CarriesLevels(const GraphImage* image, const GraphImage* alpha_image, int levels) {
  return image->mip_count >= levels && (alpha_image == nullptr || alpha_image->mip_count >= levels);
}

// Converts the whole source rectangle once into a system-memory surface of the first piece's
// texture format. UpdateSurface then copies each piece's part to its tile's surface. In store mode
// a failed copy is not reported and the loop goes on.
int TransferToDrawable(const Piece* pieces, int count, const RECT& source, GraphImage* image, GraphImage* alpha_image,
                       int key_option, uint32_t key, int store_mode) {
  IDirect3DDevice9* d = Device();
  int width = source.right - source.left;
  int height = source.bottom - source.top;
  IDirect3DTexture9* texture = pieces[0].tile->texture;
  D3DSURFACE_DESC desc{};
  texture->GetLevelDesc(0, &desc);
  const ColorLayout* layout = GetFormatDescriptorByD3DFormat(static_cast<int>(desc.Format));
  IDirect3DSurface9* system = nullptr;
  if (layout == nullptr ||
      FAILED(d->CreateOffscreenPlainSurface(width, height, desc.Format, D3DPOOL_SYSTEMMEM, &system, nullptr))) {
    WriteLogText("画像転送用のシステムメモリテクスチャの作成に失敗しました\n");
    return -1;
  }
  D3DLOCKED_RECT locked{};
  if (SUCCEEDED(system->LockRect(&locked, nullptr, D3DLOCK_DISCARD))) {
    ConvertInto(static_cast<uint8_t*>(locked.pBits), locked.Pitch, layout, image, alpha_image, source, key_option, key, 0);
    system->UnlockRect();
  }
  int result = 0;
  for (int i = 0; i < count; ++i) {
    const Piece& p = pieces[i];
    // The piece's source rectangle relative to the transfer's origin, matching the system surface.
    // Example: source.left 100 and piece left 256 give 156.
    RECT sub{p.source.left - source.left, p.source.top - source.top, p.source.right - source.left,
             p.source.bottom - source.top};
    POINT at{p.texture_x, p.texture_y};
    if (FAILED(d->UpdateSurface(system, &sub, p.tile->surface, &at)) && store_mode == 0) {
      WriteLogText("描画可能テクスチャへの画像の転送に失敗しました\n");
      result = -1;
      break;
    }
  }
  system->Release();
  return result;
}

// Writes into the staging texture when there is one and then pushes it to the tile's texture. A
// block-compressed target is logged and returns 0.
int TransferPiece(const Piece& p, GraphOriginalImage* store, GraphImage* image, GraphImage* alpha_image, int key_option,
                  uint32_t key) {
  GraphTextureTile* tile = p.tile;
  IDirect3DTexture9* target = tile->staging != nullptr ? tile->staging : tile->texture;
  const ColorLayout* layout = TextureLayout(target);
  if (layout == nullptr) return -1;
  if (layout->block_compression != 0) {
    WriteLogText("DXTフォーマットのテクスチャに標準形式のイメージを転送することはできません\n");
    return 0;
  }
  int levels = static_cast<int>(target->GetLevelCount());
  LevelWrite write{layout, image, alpha_image, key_option, key, store->request.blend_image,
                   levels > 1 ? kLevelLockFailure : "テクスチャのロックに失敗しました\n"};
  // An image with levels of its own (a DDS mip chain) gives each level; any other has its level 0 halved.
  int own = levels > 1 && CarriesLevels(image, alpha_image, levels) ? levels : 1;
  // Level 0 uses the images as given; higher levels use views of the images' own levels.
  for (int level = 0; level < own; ++level) {
    GraphImage level_image{};
    GraphImage level_alpha{};
    if (level > 0) {
      ViewGraphImageMipLevel(image, level, &level_image);
      if (alpha_image != nullptr) ViewGraphImageMipLevel(alpha_image, level, &level_alpha);
      write.image = &level_image;
      write.alpha_image = alpha_image != nullptr ? &level_alpha : nullptr;
    }
    if (WriteTextureLevel(target, level, p, write) != 0) return -1;
  }
  // own is 1 here, so every level above 0 is rebuilt by halving, across the whole tile.
  if (own < levels && BuildMipLevels(target, layout, levels, tile->texture_width, tile->texture_height) != 0) {
    return -1;
  }
  if (tile->staging != nullptr) Device()->UpdateTexture(tile->staging, tile->texture);
  return 0;
}

}  // namespace

// Returns 0 when no tile overlaps the destination. Block-compressed images go through
// DecompressGraphImageBlocks before conversion. Drawable stores take the surface-copy path.
int TransferImageToDeviceTextures(GraphRecord* record, const RECT& source, int destination_x, int destination_y,
                                  GraphImage* image, GraphImage* alpha_image, int transparency, int store_mode) {
  if (Device() == nullptr) return -1;
  GraphOriginalImage* store = record->store;
  // Static storage for the pieces, at most one per tile.
  static Piece pieces[GRAPH_TILE_MAX];
  int count = CollectPieces(record, source, destination_x, destination_y, store_mode, pieces, GRAPH_TILE_MAX);
  if (count == 0) return 0;
  if (image->layout.block_compression != 0 && DecompressGraphImageBlocks(image) != 0) {
    WriteLogText("標準イメージ用のメモリ確保に失敗しました\n");
    return -1;
  }
  if (alpha_image != nullptr && alpha_image->layout.block_compression != 0 &&
      DecompressGraphImageBlocks(alpha_image) != 0) {
    WriteLogText("標準イメージ用のメモリ確保に失敗しました\n");
    return -1;
  }
  const ColorLayout* layout = TextureLayout(pieces[0].tile->texture);
  // The colour key is used only when transparency is asked for, the texture format has an alpha
  // mask and there is no separate alpha image.
  int key_option = transparency != 0 && layout != nullptr && layout->alpha_mask != 0 && alpha_image == nullptr ? 1 : 0;
  uint32_t key = store->transparent_color;
  if (store->request.drawable != 0) {
    return TransferToDrawable(pieces, count, source, image, alpha_image, key_option, key, store_mode);
  }
  for (int i = 0; i < count; ++i) {
    if (TransferPiece(pieces[i], store, image, alpha_image, key_option, key) != 0) return -1;
  }
  return 0;
}

// Acts only on drawable stores and flushes queued vertices before filling. Each draw tile's
// texture region gets the colour. Only alpha is masked to 8 bits, so red, green and blue must each
// be within 0..255.
int PaintDeviceGraphSolid(GraphRecord* record, int red, int green, int blue, int alpha) {
  IDirect3DDevice9* d = Device();
  if (d == nullptr) return -1;
  if (record->store->request.drawable == 0) return 0;
  FlushVertexBatch();
  D3DCOLOR color = (static_cast<uint32_t>(alpha & 0xFF) << 24) | (static_cast<uint32_t>(red) << 16) |
                   (static_cast<uint32_t>(green) << 8) | static_cast<uint32_t>(blue);
  for (int i = 0; i < record->draw_tile_count; ++i) {
    const GraphDrawTile& t = record->draw_tiles[i];
    RECT rect{t.source_x, t.source_y, t.source_x + t.width, t.source_y + t.height};
    d->ColorFill(t.tile->surface, &rect, color);
  }
  return 0;
}

}  // namespace tervalo
