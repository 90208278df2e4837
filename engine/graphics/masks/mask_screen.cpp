// mask_screen.cpp -- making, switching and releasing the mask screen in software and hardware mode.
#include "engine/graphics/masks/mask_screen.h"

#include <cstring>

#include "engine/core/startup.h"
#include "engine/core/tracked_memory.h"
#include "engine/graphics/backend.h"
#include "engine/graphics/device/device_record.h"
#include "engine/graphics/device/device_state_cache.h"
#include "engine/graphics/device/device_target.h"
#include "engine/graphics/device/vertex_batch.h"
#include "engine/graphics/draw_state.h"
#include "engine/graphics/graph_record.h"
#include "engine/graphics/graphics_state.h"
#include "engine/graphics/screen_info.h"

namespace tervalo {

using namespace platform;

// The one mask screen state that every function below reads and writes through State(). As a
// global it starts zeroed, so every pointer starts null and every flag starts at 0.
MaskScreenState g_MaskScreenState;

namespace {

MaskScreenState& State() { return g_MaskScreenState; }

// The smallest power of two not below `size`.
int PowerOfTwoAtLeast(int size) {
  // Doubles from 1 until the value is at least size. For example, 800 gives 1024, 512 stays 512,
  // and any size of 1 or less gives 1.
  int n = 1;
  while (n < size) n *= 2;
  return n;
}

}  // namespace

// Both formats are checked before anything is created. Each device object is made only while its
// pointer is null, so a repeated call fills in just the missing ones. The texture sizes are
// recomputed on every call.
void MakeHardwareMaskScreen(int width, int height) {
  MaskScreenState& m = State();
  IDirect3DDevice9* d = Device();
  D3DFORMAT color = g_DeviceRoom.device.formats[DEVICE_FORMAT_RENDER_TARGET];
  D3DFORMAT alpha = MaskAlphaFormat();
  if (color == 0) ExitWithFatalError("マスク描画用カラーバッファで使用できるテクスチャフォーマットがありませんでした");
  if (alpha == 0) {
    ExitWithFatalError("マスク描画用アルファチャンネルバッファで使用できるテクスチャフォーマットがありませんでした");
  }
  // The textures are padded to powers of two on each axis. For example, a 640 x 480 screen gives a
  // 1024 x 512 texture.
  m.texture_width = PowerOfTwoAtLeast(width);
  m.texture_height = PowerOfTwoAtLeast(height);
  UINT w = static_cast<UINT>(m.texture_width);
  UINT h = static_cast<UINT>(m.texture_height);
  // The mask texture is cleared only when it is first created. If the lock fails, the texture
  // stays uncleared and no error is raised.
  if (m.mask_texture == nullptr) {
    if (d == nullptr || FAILED(d->CreateTexture(w, h, 1, D3DUSAGE_DYNAMIC, alpha, D3DPOOL_DEFAULT, &m.mask_texture,
                                                nullptr))) {
      ExitWithFatalError("マスク用イメージテクスチャの作成に失敗しました");
    }
    D3DLOCKED_RECT locked{};
    if (SUCCEEDED(m.mask_texture->LockRect(0, &locked, nullptr, 0))) {
      // The clear steps by the locked Pitch, because device rows can be wider than the screen. It
      // clears width bytes on each of the first height rows, which is the screen-sized corner of
      // the texture.
      for (int y = 0; y < height; ++y) std::memset(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, 0, width);
      m.mask_texture->UnlockRect(0);
    }
  }
  if (m.screen_texture == nullptr &&
      (d == nullptr || FAILED(d->CreateTexture(w, h, 1, D3DUSAGE_RENDERTARGET, color, D3DPOOL_DEFAULT,
                                               &m.screen_texture, nullptr)))) {
    ExitWithFatalError("マスク用スクリーンテクスチャの作成に失敗しました");
  }
  // Level 0 of the render target is what RouteMaskScreenOnDevice hands to SetDeviceRenderTarget.
  if (m.screen_surface == nullptr) m.screen_texture->GetSurfaceLevel(0, &m.screen_surface);
}

// Screen draw targets, and handles with no graph record, fall back to the software screen. Any
// other target draws into its record's view image.
MEMIMG* TargetImageBehindMask() {
  int target = g_DrawState.draw_target;
  GraphRecord* record = IsScreenDrawTarget(target) ? nullptr : LookupGraphRecord(target);
  return record != nullptr ? &record->view : g_GraphicsState.software_screen;
}

// Offers only D3DFMT_A8, and only if the HAL device accepts it as a texture with the current back
// buffer format. It returns 0 with no d3d object or on a failed check, and MakeHardwareMaskScreen
// treats 0 as fatal.
D3DFORMAT MaskAlphaFormat() {
  const DeviceRecord& r = g_DeviceRoom.device;
  if (r.d3d == nullptr) return 0;
  bool ok = SUCCEEDED(
      r.d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, r.back_buffer_format, 0, D3DRTYPE_TEXTURE, D3DFMT_A8));
  return ok ? D3DFMT_A8 : 0;
}

int IsMaskScreenRequested() { return State().requested; }

// A zero argument does nothing. The byte buffer is allocated once, for the screen size at that
// moment, and later calls keep it and its recorded size. The path's half is called on every call,
// with the current size.
int MakeMaskScreen(int create) {
  MaskScreenState& m = State();
  if (create == 0) return 0;
  int width = 0;
  int height = 0;
  GetScreenSizeOrDefault(&width, &height);
  if (m.mask_bytes == nullptr) {
    // The pitch rounds the width up to a multiple of 4. For example, 638 becomes 640, while 640
    // stays 640.
    m.pitch = (width + 3) / 4 * 4;
    // The product is taken in 64 bits so that pitch times height cannot overflow int.
    int64_t size = static_cast<int64_t>(m.pitch) * height;
    m.mask_bytes = static_cast<uint8_t*>(AllocTrackedMemory(size, __FILE__, __LINE__));
    // A failed allocation leaves mask_bytes null. Then EnableMaskScreen returns -1 and the next
    // call tries the allocation again. The width and height are recorded either way.
    if (m.mask_bytes != nullptr) std::memset(m.mask_bytes, 0, static_cast<size_t>(size));
    m.width = width;
    m.height = height;
  }
  // Dispatches to the current path's half, MakeSoftMaskScreen or MakeHardwareMaskScreen.
  Backend().make_mask_screen(width, height);
  return 0;
}

void MakeSoftMaskScreen(int width, int height) {
  MaskScreenState& m = State();
  // An image that is already valid is kept, so this is a no-op after the first successful call.
  if (IsMemImgValid(&m.soft_screen) != 0) return;
  if (CreateScreenMemImg(&m.soft_screen, width, height, -1) < 0) {
    ExitWithFatalError("マスク用 MEMIMG の作成に失敗しました");
  }
  m.soft_screen_made = 1;
}

// Returns -1 before any byte buffer exists. requested always takes flag, but enabled needs the
// screen to be made too. For example, flag 1 with made 0 gives requested 1 and enabled 0, and
// RemakeMaskScreen uses that to switch it on later.
int EnableMaskScreen(int flag) {
  MaskScreenState& m = State();
  if (m.mask_bytes == nullptr) return -1;
  m.requested = flag;
  m.enabled = flag != 0 && m.made != 0 ? 1 : 0;
  Backend().route_mask_screen();
  return 0;
}

void RouteMaskScreenInSoftware() {
  MaskScreenState& m = State();
  // Draws go to the mask's soft screen only when the screen is both enabled and made. Otherwise
  // they go to the selected target's own image.
  g_GraphicsState.software_target =
      m.enabled != 0 && m.soft_screen_made != 0 ? &m.soft_screen : TargetImageBehindMask();
}

void RouteMaskScreenOnDevice() {
  MaskScreenState& m = State();
  // Queued vertices are flushed first, so that they land on the surface they were batched for and
  // not on the new target.
  FlushVertexBatch();
  SetDeviceRenderTarget(m.enabled != 0 && m.screen_surface != nullptr ? m.screen_surface : DeviceTargetSurface());
}

// Frees every buffer and device object but leaves made and requested alone, so that
// RemakeMaskScreen can restore them.
int ReleaseMaskSurfaces() {
  MaskScreenState& m = State();
  if (m.mask_bytes != nullptr) FreeTrackedMemory(m.mask_bytes);
  m.mask_bytes = nullptr;
  // software_target is moved off the soft screen before that image is released, so it never points
  // at a freed image.
  if (g_GraphicsState.software_target == &m.soft_screen) g_GraphicsState.software_target = TargetImageBehindMask();
  if (IsMemImgValid(&m.soft_screen) != 0) ReleaseMemImg(&m.soft_screen);
  // An empty MEMIMG reads as invalid, so MakeSoftMaskScreen creates it afresh next time.
  m.soft_screen = MEMIMG{};
  m.soft_screen_made = 0;
  ReleaseAndClear(m.screen_surface);
  ReleaseAndClear(m.screen_texture);
  ReleaseAndClear(m.mask_texture);
  m.target_surface = nullptr;
  m.mask_surface = nullptr;
  // Nothing may draw through surfaces that are gone; RemakeMaskScreen turns it on again.
  m.enabled = 0;
  return 0;
}

int RemakeMaskScreen() {
  MaskScreenState& m = State();
  // Does nothing when the screen was never made, because MakeMaskScreen ignores a zero argument.
  MakeMaskScreen(m.made);
  if (m.requested != 0) EnableMaskScreen(1);
  return 0;
}

int ReleaseMaskScreen() {
  MaskScreenState& m = State();
  // This must run before ReleaseMaskSurfaces, because EnableMaskScreen returns -1 once mask_bytes
  // is freed. It routes draws back to the real target and sets requested to 0, so a later remake
  // leaves the mask off.
  if (m.requested != 0) EnableMaskScreen(0);
  ReleaseMaskSurfaces();
  m.made = 0;
  m.enabled = 0;
  return 0;
}

}  // namespace tervalo
