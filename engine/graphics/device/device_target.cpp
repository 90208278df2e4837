// device_target.cpp -- the draw target on the device: render-target selection, clear, read-back and copies.
#include "engine/graphics/device/device_target.h"

#include "engine/core/log.h"
#include "engine/graphics/device/device_record.h"
#include "engine/graphics/device/device_state_cache.h"
#include "engine/graphics/device/graph_textures.h"
#include "engine/graphics/device/vertex_batch.h"
#include "engine/graphics/frame_reads.h"
#include "engine/graphics/graph_formats.h"
#include "engine/graphics/graphics_state.h"
#include "engine/image/convert_pixels.h"
#include "engine/image/memimg_transfer.h"

namespace tervalo {

using namespace platform;

namespace {


// The batch is flushed before the scene ends, so queued vertices are drawn inside it.
void CloseScene() {
  FlushVertexBatch();
  EndDeviceScene();
}

}  // namespace

IDirect3DSurface9* DeviceTargetSurface() {
  // A graph counts as the device target only with a hardware store and at least one draw tile;
  // otherwise the sub back buffer is used when present, else the back buffer.
  GraphRecord* record = IsScreenDrawTarget(g_DrawState.draw_target) ? nullptr : LookupGraphRecord(g_DrawState.draw_target);
  if (record != nullptr && IsHardwareStore(record->store) && record->draw_tile_count > 0) {
    return record->draw_tiles[0].tile->surface;
  }
  return g_DeviceRoom.device.sub_back_buffer != nullptr ? g_DeviceRoom.device.sub_back_buffer : g_DeviceRoom.device.back_buffer;
}

int SelectDeviceDrawTarget(const GraphRecord* record) {
  DeviceStateCache& c = g_DeviceRoom.states;
  if (Device() == nullptr) return 0;
  CloseScene();
  // The draw texture is unbound when one is bound or a resend is in progress, before the target
  // changes.
  if (c.draw_texture != nullptr || c.resend != 0) {
    FlushVertexBatch();
    SetDeviceDrawTexture(nullptr);
  }
  IDirect3DSurface9* surface = nullptr;
  // A null record, or one with no draw tiles, selects the sub back buffer or else the back buffer.
  if (record != nullptr && record->draw_tile_count > 0) {
    surface = record->draw_tiles[0].tile->surface;
  } else {
    surface = g_DeviceRoom.device.sub_back_buffer != nullptr ? g_DeviceRoom.device.sub_back_buffer : g_DeviceRoom.device.back_buffer;
  }
  // The new target also gets a viewport covering its whole surface.
  return SetDeviceRenderTarget(surface);
}

int ClearDeviceDrawTarget(const RECT* rect) {
  IDirect3DDevice9* d = Device();
  if (d == nullptr) return 0;
  CloseScene();
  // The viewport is widened to the whole target first, since a device clear only reaches pixels
  // inside the viewport.
  SetDeviceViewportRect(0, 0, g_DrawState.target_width, g_DrawState.target_height);
  int red = 0;
  int green = 0;
  int blue = 0;
  GetBackgroundColor(&red, &green, &blue);
  // Alpha is left at 0: red 255, green 128 and blue 0 give 0x00FF8000.
  D3DCOLOR color = static_cast<D3DCOLOR>((red << 16) | (green << 8) | blue);
  D3DRECT area{};
  if (rect != nullptr) area = D3DRECT{rect->left, rect->top, rect->right, rect->bottom};
  // A null rect clears the whole target.
  d->Clear(rect != nullptr ? 1 : 0, rect != nullptr ? &area : nullptr, D3DCLEAR_TARGET, color, 1.0f, 0);
  // The depth buffer is cleared only when one exists.
  if (g_DeviceRoom.device.depth_surface != nullptr) {
    d->Clear(rect != nullptr ? 1 : 0, rect != nullptr ? &area : nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
  }
  const RECT& a = g_DrawState.draw_area;
  // An empty draw area leaves the full-target viewport in place.
  if (a.left < a.right && a.top < a.bottom) SetDeviceViewportRect(a.left, a.top, a.right, a.bottom);
  return 0;
}

int LockDeviceDrawTarget(const RECT* rect, GraphImage* image) {
  IDirect3DDevice9* d = Device();
  // Only one lock can be held at a time; rect must be non-null, since its edges are read directly.
  if (d == nullptr || g_DeviceRoom.target_lock.locked != nullptr) return -1;
  CloseScene();
  IDirect3DSurface9* surface = DeviceTargetSurface();
  if (surface == nullptr) return -1;
  D3DSURFACE_DESC desc{};
  surface->GetDesc(&desc);
  const ColorLayout* layout = GetFormatDescriptorByD3DFormat(static_cast<int>(desc.Format));
  if (layout == nullptr) return -1;
  int width = rect->right - rect->left;
  int height = rect->bottom - rect->top;
  D3DLOCKED_RECT locked{};
  // The direct read-only lock is tried only when the device allows it, and on failure the copy
  // path below is used.
  bool direct = g_DeviceRoom.device.direct_back_buffer_lock != 0 && SUCCEEDED(surface->LockRect(&locked, rect, D3DLOCK_READONLY));
  if (direct) {
    g_DeviceRoom.target_lock = TargetLock{surface, nullptr};
  } else {
    IDirect3DSurface9* target = nullptr;
    if (FAILED(d->CreateRenderTarget(width, height, desc.Format, D3DMULTISAMPLE_NONE, 0, 0, &target, nullptr))) {
      WriteLogText("バックバッファロック用描画可能サーフェスの作成に失敗しました\n");
      return -1;
    }
    IDirect3DSurface9* copy = nullptr;
    if (FAILED(d->CreateOffscreenPlainSurface(width, height, desc.Format, D3DPOOL_SYSTEMMEM, &copy, nullptr))) {
      target->Release();
      WriteLogText("バックバッファロック用システムメモリサーフェスの作成に失敗しました\n");
      return -1;
    }
    // The region is copied into a plain render target of the same size, read back into system
    // memory, and the whole copy is locked; the render target is released either way.
    bool ok = SUCCEEDED(d->StretchRect(surface, rect, target, nullptr, D3DTEXF_NONE)) &&
              SUCCEEDED(d->GetRenderTargetData(target, copy)) &&
              SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY));
    target->Release();
    if (!ok) {
      copy->Release();
      return -1;
    }
    // Storing the copy as well tells the unlock to release it.
    g_DeviceRoom.target_lock = TargetLock{copy, copy};
  }
  *image = GraphImage{};
  image->layout = *layout;
  image->width = width;
  image->height = height;
  image->pitch = locked.Pitch;
  // The pixels stay valid only until UnlockDeviceDrawTarget.
  image->pixels = static_cast<uint8_t*>(locked.pBits);
  image->mip_count = 0;
  return 0;
}

int UnlockDeviceDrawTarget() {
  // Calling this with no lock held does nothing and returns 0.
  if (g_DeviceRoom.target_lock.locked == nullptr) return 0;
  g_DeviceRoom.target_lock.locked->UnlockRect();
  if (g_DeviceRoom.target_lock.copy != nullptr) g_DeviceRoom.target_lock.copy->Release();
  g_DeviceRoom.target_lock = TargetLock{};
  return 0;
}

int CopyDeviceDrawTargetToGraph(const RECT& rect, GraphRecord* record) {
  IDirect3DDevice9* d = Device();
  if (d == nullptr || record->draw_tile_count == 0) return -1;
  CloseScene();
  GraphOriginalImage* store = record->store;
  // A drawable graph takes a device-side stretch of rect into its first tile, covering the graph's
  // full size.
  if (store->request.drawable != 0) {
    RECT destination{0, 0, record->width, record->height};
    d->StretchRect(DeviceTargetSurface(), &rect, record->draw_tiles[0].tile->surface, &destination, D3DTEXF_NONE);
    return 0;
  }
  GraphImage image;
  // Otherwise the target is read back through the lock and converted tile by tile, and the
  // transparent color is passed to the conversion.
  if (LockDeviceDrawTarget(&rect, &image) != 0) return -1;
  uint32_t key = store->transparent_color;
  for (int i = 0; i < record->draw_tile_count; ++i) {
    const GraphDrawTile& tile = record->draw_tiles[i];
    IDirect3DTexture9* target = tile.tile->staging != nullptr ? tile.tile->staging : tile.tile->texture;
    D3DSURFACE_DESC desc{};
    target->GetLevelDesc(0, &desc);
    const ColorLayout* layout = GetFormatDescriptorByD3DFormat(static_cast<int>(desc.Format));
    RECT area{tile.source_x, tile.source_y, tile.source_x + tile.width, tile.source_y + tile.height};
    D3DLOCKED_RECT locked{};
    // A tile with an unknown format, or one whose lock fails, is skipped.
    if (layout == nullptr || FAILED(target->LockRect(0, &locked, &area, 0))) continue;
    // This is the part of the read-back image that the tile covers, placed at the tile's
    // destination offsets.
    RECT source{tile.destination_x, tile.destination_y, tile.destination_x + tile.width,
                tile.destination_y + tile.height};
    ConvertPixelRect(static_cast<uint8_t*>(locked.pBits), locked.Pitch, layout, image.pixels, image.pitch,
                     &image.layout, nullptr, 0, nullptr, 0, 0, &source, 0, 1, key, 0, 0, 0, 0, 0);
    target->UnlockRect(0);
    // A tile with a staging texture receives its pixels there first, then copies them to the drawn
    // texture.
    if (tile.tile->staging != nullptr) d->UpdateTexture(tile.tile->staging, tile.tile->texture);
  }
  UnlockDeviceDrawTarget();
  return 0;
}

}  // namespace tervalo
