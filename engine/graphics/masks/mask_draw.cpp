// mask_draw.cpp -- the two halves of a masked draw: the target copied into the mask screen before the draw,
// the drawn pixels copied back through the mask after it.
#include <cstring>

#include "engine/graphics/backend.h"
#include "engine/graphics/device/device_record.h"
#include "engine/graphics/device/device_state_cache.h"
#include "engine/graphics/device/device_target.h"
#include "engine/graphics/draw_state.h"
#include "engine/graphics/graphics_state.h"
#include "engine/graphics/masks/mask_screen.h"
#include "engine/graphics/device/vertex_batch.h"

namespace tervalo {

using namespace platform;

namespace {

// The rectangle inside the draw area, the mask bytes (screen-sized) and the target; false when empty. A
// target larger than the screen is only masked where the mask screen reaches.
bool ClipToMaskScreen(RECT* rect, int target_width, int target_height) {
  const MaskScreenState& m = g_MaskScreenState;
  RECT bounds{0, 0, m.width < target_width ? m.width : target_width,
              m.height < target_height ? m.height : target_height};
  ClampRectToRect(rect, &g_DrawState.draw_area);
  ClampRectToRect(rect, &bounds);
  return rect->left < rect->right && rect->top < rect->bottom;
}

bool ClipForSurface(RECT* rect, IDirect3DSurface9* surface) {
  D3DSURFACE_DESC desc{};
  if (surface == nullptr || FAILED(surface->GetDesc(&desc))) return false;
  return ClipToMaskScreen(rect, static_cast<int>(desc.Width), static_cast<int>(desc.Height));
}

bool ClipForImage(RECT* rect, const MEMIMG* image) {
  return image != nullptr && ClipToMaskScreen(rect, image->width, image->height);
}

// The viewport is sent again even when the cache holds the same rectangle: the target changed under it.
void SendDrawAreaViewport() {
  DeviceStateCache& c = g_DeviceRoom.states;
  const RECT& a = g_DrawState.draw_area;
  int saved = c.resend;
  c.resend = 1;
  SetDeviceViewportRect(a.left, a.top, a.right, a.bottom);
  c.resend = saved;
}

intptr_t TextureWord(IDirect3DTexture9* texture) {
  return reinterpret_cast<intptr_t>(static_cast<IDirect3DBaseTexture9*>(texture));
}

// A stage taking its colour from `color_arg` and its alpha from its texture; the texture coordinates of
// the one set the vertices carry.
TextureStageRecord Stage(IDirect3DTexture9* texture, int color_arg) {
  auto v = [](int value) { return static_cast<int16_t>(value); };
  return TextureStageRecord{TextureWord(texture), 0,         0,
                            v(D3DTA_TEXTURE),     v(D3DTA_CURRENT), v(D3DTOP_SELECTARG1),
                            v(color_arg),         v(D3DTA_DIFFUSE), v(D3DTOP_SELECTARG1)};
}

// The mask screen's colour from the first stage, the mask byte as alpha from the second; the alpha test
// lets a pixel through where the byte is 0 (not 0 with the reversal word).
BlendInfoRecord MaskBlendInfo() {
  const MaskScreenState& m = g_MaskScreenState;
  BlendInfoRecord info{};
  info.alpha_test_enable = 1;
  info.alpha_ref = 0;
  info.alpha_func = m.reversal == 1 ? D3DCMP_NOTEQUAL : D3DCMP_EQUAL;
  info.alpha_blend_enable = 0;
  info.texture_factor = 0xFFFFFFFFu;
  info.source_blend = -1;
  info.destination_blend = -1;
  info.blend_op = -1;
  info.stage_count = 2;
  info.stages[0] = Stage(m.screen_texture, D3DTA_TEXTURE);
  info.stages[1] = Stage(m.mask_texture, D3DTA_CURRENT);
  const int16_t off = static_cast<int16_t>(D3DTOP_DISABLE);
  info.stages[2] = TextureStageRecord{0, -1, -1, -1, -1, off, -1, -1, off};
  return info;
}

void DrawThroughMaskOnDevice(const RECT& rect) {
  MaskScreenState& m = g_MaskScreenState;
  SetDeviceRenderTarget(m.target_surface);
  BeginDeviceScene();
  SendDrawAreaViewport();
  BlendInfoRecord info = MaskBlendInfo();
  ApplyBlendInfo(&info, 0, 0);
  float w = static_cast<float>(m.texture_width);
  float h = static_cast<float>(m.texture_height);
  float x[2] = {static_cast<float>(rect.left), static_cast<float>(rect.right)};
  float y[2] = {static_cast<float>(rect.top), static_cast<float>(rect.bottom)};
  TexturedVertex v[4];
  for (int i = 0; i < 4; ++i) {
    float cx = x[i % 2];
    float cy = y[i / 2];
    v[i] = TexturedVertex{cx - 0.5f, cy - 0.5f, 0.0f, 1.0f, 0xFFFFFFFFu, cx / w, cy / h};
  }
  DrawGridStrips(2, v, 2);
  EndDeviceScene();
  BeginDeviceScene();
  SetUserBlendInfo(nullptr, 0);
  SetDeviceRenderTarget(m.mask_surface);
  SendDrawAreaViewport();
}

void DrawThroughMaskInSoftware(const RECT& rect, MEMIMG* target) {
  const MaskScreenState& m = g_MaskScreenState;
  const MEMIMG& from = m.soft_screen;
  int bytes = target->body->layout->bytes_per_pixel;
  // Only the two screen pixel sizes, and only between images of the same size of pixel.
  if ((bytes != 2 && bytes != 4) || from.body->layout->bytes_per_pixel != bytes) return;
  bool through_on_zero = m.reversal != 1;
  for (int y = rect.top; y < rect.bottom; ++y) {
    const uint8_t* mask = m.mask_bytes + static_cast<intptr_t>(y) * m.pitch;
    const uint8_t* source = from.pixels + static_cast<intptr_t>(y) * from.body->pitch;
    uint8_t* destination = target->pixels + static_cast<intptr_t>(y) * target->body->pitch;
    for (int x = rect.left; x < rect.right; ++x) {
      if ((mask[x] == 0) != through_on_zero) continue;
      std::memcpy(destination + static_cast<intptr_t>(x) * bytes, source + static_cast<intptr_t>(x) * bytes,
                  static_cast<size_t>(bytes));
    }
  }
}

}  // namespace

int BeginMaskedDraw(RECT rect) {
  const MaskScreenState& m = g_MaskScreenState;
  if (m.enabled == 0 || m.mask_bytes == nullptr) return 0;
  Backend().begin_masked_draw(rect);
  return 0;
}

int EndMaskedDraw(RECT rect) {
  const MaskScreenState& m = g_MaskScreenState;
  if (m.enabled == 0 || m.mask_bytes == nullptr) return 0;
  Backend().end_masked_draw(rect);
  return 0;
}

void BeginMaskedDrawOnDevice(RECT rect) {
  MaskScreenState& m = g_MaskScreenState;
  IDirect3DSurface9* target = DeviceTargetSurface();
  if (m.screen_surface == nullptr || Device() == nullptr || !ClipForSurface(&rect, target)) return;
  m.mask_surface = m.screen_surface;
  m.target_surface = target;
  // Draws still pending belong before the copy.
  FlushVertexBatch();
  Device()->StretchRect(target, &rect, m.screen_surface, &rect, D3DTEXF_NONE);
}

void EndMaskedDrawOnDevice(RECT rect) {
  const MaskScreenState& m = g_MaskScreenState;
  if (m.screen_surface == nullptr || Device() == nullptr || m.target_surface == nullptr ||
      !ClipForSurface(&rect, m.target_surface)) {
    return;
  }
  DrawThroughMaskOnDevice(rect);
}

void BeginMaskedDrawInSoftware(RECT rect) {
  MaskScreenState& m = g_MaskScreenState;
  MEMIMG* target = TargetImageBehindMask();
  if (m.soft_screen_made == 0 || !ClipForImage(&rect, target)) return;
  CopyMemImg(&m.soft_screen, target, &rect, rect.left, rect.top);
}

void EndMaskedDrawInSoftware(RECT rect) {
  const MaskScreenState& m = g_MaskScreenState;
  MEMIMG* target = TargetImageBehindMask();
  if (m.soft_screen_made == 0 || !ClipForImage(&rect, target)) return;
  DrawThroughMaskInSoftware(rect, target);
}

}  // namespace tervalo
