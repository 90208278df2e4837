// draw_target.cpp -- the draw target: selection with its 2-D camera, clear, lock, capture, through the path's table.
#include "engine/graphics/draw_target.h"

#include "engine/core/frame_events.h"
#include "engine/graphics/camera.h"
#include "engine/graphics/backend.h"
#include "engine/graphics/draw_settings.h"
#include "engine/graphics/frame_reads.h"
#include "engine/graphics/graph_record.h"
#include "engine/graphics/graphics_state.h"
#include "engine/graphics/masks/mask_screen.h"
#include "engine/graphics/present.h"
#include "engine/graphics/screen_info.h"

namespace tervalo {

namespace {

// A rectangle inside the draw target: 0 <= left < right <= width, and the same for y.
bool IsInsideTarget(const RECT& r) {
  return r.left >= 0 && r.left < r.right && r.right <= g_DrawState.target_width && r.top >= 0 &&
         r.top < r.bottom && r.bottom <= g_DrawState.target_height;
}

// The 2-D camera: a picture drawn at z = 0 shows at pixel scale.
void ResetCameraForTarget(int width, int height) {
  float w = static_cast<float>(width);
  float h = static_cast<float>(height);
  SetWorldMatrix(&kIdentityMatrix4F);
  SetProjectionCentre(w * 0.5f, h * 0.5f);
  float d = static_cast<float>(height / 2) / 0.57735026f;
  Vector3F eye{w * 0.5f, h * 0.5f, -d};
  Vector3F at{w * 0.5f, h * 0.5f, -d + 1.0f};
  Vector3F up{0.0f, 1.0f, 0.0f};
  Matrix4F view;
  MatLookAt(&view, &eye, &at, &up);
  SetViewMatrix(&view);
  Matrix4F projection;
  float aspect = width > 0 ? h / w * g_DrawState.aspect_factor : 1.0f;
  if (MatPerspectiveFov(&projection, 1.0471976f, d * 0.1f, d + 20000.0f, aspect) == 0) {
    SetProjectionMatrix(&projection);
  }
}

}  // namespace

int SelectDrawTarget(int target) {
  if (g_GraphicsState.started == 0) return -1;
  if (!IsWindowPainting()) WaitWhileInactive();
  GraphRecord* record = nullptr;
  if (!IsScreenDrawTarget(target)) {
    record = LookupGraphRecord(target);
    if (record == nullptr || record->store == nullptr || record->store->request.drawable == 0) return -1;
  }
  // The new target is chosen with the mask screen off; the switch comes back on over it at the end.
  int mask_switch = IsMaskScreenRequested();
  EnableMaskScreen(0);
  Backend().select_target(record);
  g_DrawState.draw_target = target;
  if (target == DRAW_TARGET_FRONT) ArmFrontTargetTimer();

  // -3 and -5 draw to the back screen, so they take its size (which the size query refuses to give).
  int width = g_GraphicsState.screen_width;
  int height = g_GraphicsState.screen_height;
  if (record != nullptr) GetGraphOrScreenSize(target, &width, &height);
  bool same_size = width == g_DrawState.target_width && height == g_DrawState.target_height;
  g_DrawState.target_width = width;
  g_DrawState.target_height = height;
  // SetDrawClipRect leaves the area alone while -3 or -5 is the target; selecting one still gives it the
  // whole screen, as selecting the back screen would.
  if (!same_size && SetDrawClipRect(0, 0, width, height) != 0) ApplyDrawArea(0, 0, width, height, width, height);
  ResetCameraForTarget(width, height);
  EnableMaskScreen(mask_switch);
  return 0;
}

int GetDrawTarget() { return g_DrawState.draw_target; }

int GetGraphOrScreenSize(int graph, int* width, int* height) {
  int w = 0;
  int h = 0;
  if (graph == DRAW_TARGET_BACK || graph == DRAW_TARGET_FRONT) {
    w = g_GraphicsState.screen_width;
    h = g_GraphicsState.screen_height;
  } else {
    GraphRecord* record = LookupGraphRecord(graph);
    if (record == nullptr) return -1;
    w = record->width;
    h = record->height;
  }
  if (width != nullptr) *width = w;
  if (height != nullptr) *height = h;
  return 0;
}

int ClearDrawTarget(const RECT* rect) {
  if (rect != nullptr && (rect->left < 0 || rect->top < 0)) rect = nullptr;
  if (g_GraphicsState.started == 0) return -1;
  return Backend().clear_target(rect);
}

int LockDrawTarget(const RECT* rect, GraphImage* image) {
  if (g_GraphicsState.started == 0 || rect == nullptr || image == nullptr || !IsInsideTarget(*rect)) return -1;
  if (Backend().lock_target(rect, image) != 0) return -1;
  g_GraphicsState.target_locked = 1;
  return 0;
}

int UnlockDrawTarget() {
  if (g_GraphicsState.target_locked != 0) Backend().unlock_target();
  g_GraphicsState.target_locked = 0;
  return 0;
}

int CopyDrawTargetToGraph(int x1, int y1, int x2, int y2, int graph, int /*ignored*/) {
  GraphRecord* record = LookupGraphRecord(graph);
  if (record == nullptr || record->store == nullptr) return -1;
  RECT rect{x1, y1, x2, y2};
  if (!IsInsideTarget(rect) || x2 - x1 != record->width || y2 - y1 != record->height) return -1;
  return Backend().copy_target_to_graph(rect, record);
}

uint32_t PackScreenColor(int red, int green, int blue) {
  uint32_t r = static_cast<uint32_t>(red) & 0xFF;
  uint32_t g = static_cast<uint32_t>(green) & 0xFF;
  uint32_t b = static_cast<uint32_t>(blue) & 0xFF;
  // The standard software layouts: RGB565 has no spare bits, XRGB8888 spares its top byte.
  if (GetScreenColorBits() == 16) return ((r >> 3) << 11) + ((g >> 2) << 5) + (b >> 3);
  return (r << 16) + (g << 8) + b + 0xFF000000u;
}

int UnpackScreenColor(uint32_t color, int* red, int* green, int* blue) {
  int r = 0;
  int g = 0;
  int b = 0;
  if (GetScreenColorBits() == 16) {
    r = static_cast<int>(((color & 0xF800) >> 11) * 255 / 31);
    g = static_cast<int>(((color & 0x07E0) >> 5) * 255 / 63);
    b = static_cast<int>((color & 0x001F) * 255 / 31);
  } else {
    r = static_cast<int>((color >> 16) & 0xFF);
    g = static_cast<int>((color >> 8) & 0xFF);
    b = static_cast<int>(color & 0xFF);
  }
  if (red != nullptr) *red = r;
  if (green != nullptr) *green = g;
  if (blue != nullptr) *blue = b;
  return 0;
}

}  // namespace tervalo
