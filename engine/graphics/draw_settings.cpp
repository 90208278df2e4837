// draw_settings.cpp -- setters of the draw settings: each returns at once when nothing changes.
#include "engine/graphics/draw_settings.h"

#include <algorithm>

#include "engine/core/frame_events.h"
#include "engine/core/tracked_memory.h"
#include "engine/graphics/backend.h"
#include "engine/graphics/draw_target.h"
#include "engine/graphics/graph_record.h"
#include "engine/graphics/graphics_state.h"
#include "engine/graphics/lights.h"
#include "engine/graphics/masks/mask_screen.h"

namespace tervalo {

namespace {
// Each channel is clamped to 0..255 and packed as 0xRRGGBB, e.g. (300, 128, -5) gives 0xFF8000.
uint32_t PackTint(int red, int green, int blue) {
  return (static_cast<uint32_t>(std::clamp(red, 0, 255)) << 16) |
         (static_cast<uint32_t>(std::clamp(green, 0, 255)) << 8) | static_cast<uint32_t>(std::clamp(blue, 0, 255));
}

void StoreMatrix(Matrix4F* field, const Matrix4F* matrix) {
  // The pending batch is sent before the field changes, so vertices already queued are not drawn
  // under the new matrix.
  Backend().flush_batch();
  *field = *matrix;
  // Clearing the flag makes RefreshCombinedMatrices rebuild the products instead of returning at
  // once.
  g_DrawState.combined_valid = 0;
  RefreshCombinedMatrices();
}
}  // namespace

int ChangeBlendMode(int mode, int parameter) {
  if (g_DrawState.suppress != 0) return 0;
  // Modes past the last one index nothing in the renderer's tables.
  if (mode < 0 || mode > BLEND_MODE_LAST) return -1;
  // The comparison uses the unclamped parameter: with 255 stored, a call with 300 does not match
  // and goes on to wait and refresh again.
  if (mode == g_DrawState.blend_mode && parameter == g_DrawState.blend_param) return 0;
  WaitWhileInactive();
  g_DrawState.blend_mode = mode;
  // Stored clamped, e.g. 300 becomes 255 and -4 becomes 0.
  g_DrawState.blend_param = std::clamp(parameter, 0, 255);
  Backend().refresh_vertex_color();
  return 0;
}

int GetBlendMode(int* parameter) {
  if (parameter != nullptr) *parameter = g_DrawState.blend_param;
  return g_DrawState.blend_mode;
}

int SetDrawTint(int red, int green, int blue) {
  uint32_t tint = g_DrawState.draw_tint;
  // Raw arguments are compared with the stored channels, so an out-of-range value such as 300
  // never matches and always repacks and refreshes.
  if (static_cast<int>((tint >> 16) & 0xFF) == red && static_cast<int>((tint >> 8) & 0xFF) == green &&
      static_cast<int>(tint & 0xFF) == blue) {
    return 0;
  }
  g_DrawState.draw_tint = PackTint(red, green, blue);
  Backend().refresh_vertex_color();
  return 0;
}

void SetDrawTintPacked(uint32_t rgb) {
  // Only the low 24 bits count, both in the comparison and in what is stored.
  rgb &= 0xFFFFFF;
  if (rgb == (g_DrawState.draw_tint & 0xFFFFFF)) return;
  g_DrawState.draw_tint = rgb;
  Backend().refresh_vertex_color();
}

uint32_t GetDrawTint() { return g_DrawState.draw_tint; }

int SetTextureFilterMode(int mode) {
  // While drawing is suppressed the filter mode is neither stored nor sent; the mode is passed on
  // without a range check.
  if (g_DrawState.suppress != 0 || mode == g_DrawState.texture_filter) return 0;
  g_DrawState.texture_filter = mode;
  Backend().send_texture_filter(mode);
  return 0;
}

int GetTextureFilterMode() { return g_DrawState.texture_filter; }

int AttachBlendGraph(int graph, int transition_param, int transition_range) {
  DrawState& s = g_DrawState;
  if (s.suppress != 0) return 0;
  // Compared before clamping, like ChangeBlendMode's parameter.
  if (graph == s.blend_graph && transition_param == s.transition_param && transition_range == s.transition_range) {
    return 0;
  }
  GraphRecord* record = nullptr;
  // -1 detaches: record stays null and the back end receives null.
  if (graph != -1) {
    record = LookupGraphRecord(graph);
    if (record == nullptr) return -1;
  }
  // The handle is stored before the back end is called; the back end's result becomes this
  // function's result.
  s.blend_graph = graph;
  WaitWhileInactive();
  s.transition_param = std::clamp(transition_param, 0, 255);
  s.transition_range = std::clamp(transition_range, 0, 255);
  return Backend().attach_blend_graph(record);
}

int SetDrawClipRect(int x1, int y1, int x2, int y2) {
  if (g_DrawState.suppress != 0) return 0;
  // The requested area is remembered before any check, so it is kept even when the target cannot
  // be sized.
  g_GraphicsState.requested_draw_area = RECT{x1, y1, x2, y2};
  int target = g_DrawState.draw_target;
  // -3 and -5 draw to the back screen but have no size of their own: the area is only remembered.
  if (target == -3 || target == -5) return -1;
  int width = 0;
  int height = 0;
  // When the target has no size, draw_area keeps its previous value.
  if (GetGraphOrScreenSize(target, &width, &height) != 0) return -1;
  return ApplyDrawArea(x1, y1, x2, y2, width, height);
}

int ApplyDrawArea(int x1, int y1, int x2, int y2, int width, int height) {
  DrawState& s = g_DrawState;
  // Corners are ordered, then clamped to the target, e.g. (700, -10, 100, 50) on 640x480 becomes
  // (100, 0, 640, 50).
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  x1 = std::clamp(x1, 0, width);
  x2 = std::clamp(x2, 0, width);
  y1 = std::clamp(y1, 0, height);
  y2 = std::clamp(y2, 0, height);
  s.draw_area = RECT{x1, y1, x2, y2};
  s.draw_area_f[0] = static_cast<float>(x1);
  s.draw_area_f[1] = static_cast<float>(y1);
  s.draw_area_f[2] = static_cast<float>(x2);
  s.draw_area_f[3] = static_cast<float>(y2);
  // A zero-width or zero-height area is flagged and not sent; the draw functions check this flag
  // and skip drawing.
  s.empty_area = (x1 == x2 || y1 == y2) ? 1 : 0;
  if (s.empty_area != 0) return 0;
  return Backend().send_draw_area();
}

int GetDrawClipRect(RECT* rect) {
  *rect = g_DrawState.draw_area;
  return 0;
}

int SetWorldMatrix(const Matrix4F* matrix) {
  StoreMatrix(&g_DrawState.world, matrix);
  Backend().send_world(matrix);
  return 0;
}

int SetViewMatrix(const Matrix4F* matrix) {
  StoreMatrix(&g_DrawState.view, matrix);
  Backend().send_view(matrix);
  return 0;
}

int SetProjectionMatrix(const Matrix4F* matrix) {
  StoreMatrix(&g_DrawState.projection, matrix);
  // Projection and screen viewport both go through send_projection, which takes no matrix.
  Backend().send_projection();
  return 0;
}

int SetScreenViewportMatrix(const Matrix4F* matrix) {
  StoreMatrix(&g_DrawState.screen_viewport, matrix);
  Backend().send_projection();
  return 0;
}

int SetFogMode(int mode) {
  // Skips only when the stored mode matches and the back end also reports it as sent.
  if (mode == g_DrawState.fog_mode && Backend().fog_mode_sent(mode)) return 0;
  g_DrawState.fog_mode = mode;
  Backend().send_fog_mode(mode);
  return 0;
}

int SetFogColor(int red, int green, int blue) {
  // Channels are masked to 8 bits rather than clamped (256 becomes 0), and alpha is forced opaque.
  uint32_t color = 0xFF000000u | (static_cast<uint32_t>(red & 0xFF) << 16) |
                   (static_cast<uint32_t>(green & 0xFF) << 8) | static_cast<uint32_t>(blue & 0xFF);
  if (color == g_DrawState.fog_color && Backend().fog_color_sent(color)) return 0;
  g_DrawState.fog_color = color;
  Backend().send_fog_color(color);
  return 0;
}

// The fog range has no change check and is sent on every call.
int SetFogRange(float start, float end) {
  g_DrawState.fog_start = start;
  g_DrawState.fog_end = end;
  Backend().send_fog_range(start, end);
  return 0;
}

int RefreshCombinedMatrices() {
  DrawState& s = g_DrawState;
  // Cached: a change of matrix through StoreMatrix clears the flag, and the products are rebuilt
  // on the next call.
  if (s.combined_valid == 1) return 0;
  Matrix4F view_projection;
  // View is multiplied by projection, that by the screen viewport, and world by the result.
  MatMultiply(&view_projection, &s.view, &s.projection);
  MatMultiply(&s.view_projection_screen, &view_projection, &s.screen_viewport);
  MatMultiply(&s.world_view_projection_screen, &s.world, &s.view_projection_screen);
  Matrix4F rotation = {};
  // Only the upper-left 3x3 of the view matrix is transposed; every other entry, m[3][3] included,
  // stays zero.
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) rotation.m[r][c] = s.view.m[c][r];
  }
  s.view_rotation_transposed = rotation;
  s.combined_valid = 1;
  return 0;
}

float* MakeFloatColor(float* out, float red, float green, float blue, float alpha) {
  out[0] = red;
  out[1] = green;
  out[2] = blue;
  out[3] = alpha;
  return out;
}

int ResetDrawState() {
  DrawState& s = g_DrawState;
  // What the reset carries over: the reload callback, the present settings, the lights and material.
  auto reload_callback = s.reload_callback;
  int present_vsync[2] = {s.present_vsync[0], s.present_vsync[1]};
  int emulate_320x240 = s.emulate_320x240;
  int suppress = s.suppress;
  int lighting_off = s.lighting_off;
  DrawMaterial material = s.material;
  // The lights are copied to tracked memory across the reset; when that allocation fails they keep
  // the reset state's value.
  auto* lights = static_cast<LightTable*>(AllocTrackedMemory(sizeof(LightTable), __FILE__, __LINE__));
  if (lights != nullptr) *lights = s.lights;

  s = DrawState{};
  s.reload_callback = reload_callback;
  s.present_vsync[0] = present_vsync[0];
  s.present_vsync[1] = present_vsync[1];
  s.emulate_320x240 = emulate_320x240;
  // A carried-over suppress stays in force through the setters below (SetDrawClipRect then returns
  // early) and is cleared only afterwards.
  s.suppress = suppress;
  s.lighting_off = lighting_off;
  s.material = material;
  if (lights != nullptr) {
    s.lights = *lights;
    FreeTrackedMemory(lights);
  }
  s.blend_graph = -1;
  g_GraphicsState.software_blend_graph = nullptr;
  for (int i = 0; i < 8; ++i) {
    s.texture_address_u[i] = DRAW_STATE_RESET_TEXTURE_ADDRESS;
    s.texture_address_v[i] = DRAW_STATE_RESET_TEXTURE_ADDRESS;
    s.texture_address_w[i] = DRAW_STATE_RESET_TEXTURE_ADDRESS;
  }
  s.vertex_depth_2d = DRAW_STATE_RESET_VERTEX_DEPTH;
  s.depth_2d[2] = DRAW_STATE_RESET_Z_COMPARE;
  s.depth_3d[2] = DRAW_STATE_RESET_Z_COMPARE;
  s.fill_mode = DRAW_STATE_RESET_FILL_MODE;
  s.new_graph.alpha_test = 1;
  s.texture_filter = FILTER_MODE_NEAREST;
  s.max_anisotropy = 1;
  s.blend_mode = BLEND_MODE_NONE;
  SetDrawTint(255, 255, 255);
  SetFogMode(DRAW_STATE_RESET_FOG_MODE);
  SetFogColor(255, 255, 255);
  SetFogRange(0.0f, DRAW_STATE_RESET_FOG_END);
  s.viewport_scale = 1.0f;
  // The mask screen is asked for from the start; it draws only once something makes it.
  g_MaskScreenState.requested = 1;
  g_MaskScreenState.enabled = 0;
  // The back target is stored first; then the front is selected, and the clip is sized from
  // whatever target is current afterwards.
  s.draw_target = DRAW_TARGET_BACK;
  SelectDrawTarget(DRAW_TARGET_FRONT);
  int width = 0;
  int height = 0;
  GetGraphOrScreenSize(s.draw_target, &width, &height);
  // The clip covers the whole current target.
  SetDrawClipRect(0, 0, width, height);
  s.suppress = 0;
  s.lights.lights_changed = 1;
  s.near_plane = DRAW_STATE_RESET_NEAR;
  s.far_plane = DRAW_STATE_RESET_FAR;
  s.projection_kind = PROJECTION_PERSPECTIVE;
  s.aspect_factor = 1.0f;
  s.field_of_view = DRAW_STATE_RESET_FIELD_OF_VIEW;
  s.ortho_size = 1.0f;
  s.projection_source = kIdentityMatrix4F;
  CreateDefaultLight();
  s.material_changed = 1;
  s.material = DRAW_STATE_RESET_MATERIAL;
  s.viewport_scale = 1.0f;
  // The vertex colour is refreshed last, after blend mode, tint and material are all in their
  // reset state.
  Backend().refresh_vertex_color();
  return 0;
}

}  // namespace tervalo
