// device_backend.cpp -- the device path's table: each operation that differs between the paths, on the device.
#include "engine/graphics/backend.h"

#include "engine/core/system_state.h"
#include "engine/graphics/device/d3d_device.h"
#include "engine/graphics/device/device_record.h"
#include "engine/graphics/device/device_restore.h"
#include "engine/graphics/device/device_state_cache.h"
#include "engine/graphics/device/device_target.h"
#include "engine/graphics/device/graph_textures.h"
#include "engine/graphics/device/vertex_batch.h"
#include "engine/graphics/draw_state.h"
#include "engine/graphics/graph_record.h"
#include "engine/graphics/graph_store.h"
#include "engine/graphics/graphics_state.h"
#include "engine/graphics/masks/mask_screen.h"
#include "engine/graphics/matrix.h"
#include "engine/graphics/present.h"

namespace tervalo {

namespace {

void PrepareDeviceScreen() { InitDeviceStates(); }

// Reports that the device path can draw into a graph target; the answer does not depend on any
// device state.
bool HasDeviceTarget() { return true; }

// Read from the blend_op_supported flag in the device record, so the answer stays false while that
// flag is 0.
bool DeviceHasSubtractOp() { return g_DeviceRoom.device.blend_op_supported != 0; }

void SelectTarget(GraphRecord* record) { SelectDeviceDrawTarget(record); }

void UnlockTarget() { UnlockDeviceDrawTarget(); }

// The graph handle is ignored: dropping any target selects no device target and records
// DRAW_TARGET_BACK in the draw state, so the draw state agrees with the device selection.
void DropTarget(int /*graph*/) {
  SelectDeviceDrawTarget(nullptr);
  g_DrawState.draw_target = DRAW_TARGET_BACK;
}

// A full-screen device presents through its sub back buffer.
void ReadyDevicePresent() {
  if (IsWindowMode() == 0) EnsureSubBackBuffer();
}

// A window regaining the focus: the device shows its screen again, rebuilt when the present fails.
void ReshowDeviceScreen() {
  // Without a device there is nothing to show. The scene is ended before presenting, and a nonzero
  // result from PresentScreen hands the work to RecoverGraphicsDevice, which only sets its
  // deferral flag when called inside an engine sequence.
  if (Device() == nullptr) return;
  EndDeviceScene();
  if (PresentScreen() != 0) RecoverGraphicsDevice();
}

void FlushBatch() { FlushVertexBatch(); }

void SendTextureFilter(int mode) { SetDeviceTextureFilter(mode); }

// Attaches the first draw tile's texture as the blend graph, or detaches it when record is null;
// either way the current transition range and parameter go along. Returns -1 with no device, a
// store that is not a hardware store, or no draw tiles. Only tile 0 counts: for a 256x128 texture
// the batch stores 256, 128 and the reciprocals 0.00390625 and 0.0078125.
int AttachDeviceBlendGraph(GraphRecord* record) {
  const DrawState& s = g_DrawState;
  if (Device() == nullptr) return -1;
  if (record == nullptr) {
    SetDeviceBlendGraph(s.transition_range, nullptr, s.transition_param);
    return 0;
  }
  if (!IsHardwareStore(record->store) || record->draw_tile_count == 0) return -1;
  const GraphTextureTile* tile = record->draw_tiles[0].tile;
  VertexBatch& b = g_DeviceRoom.batch;
  b.blend_width = static_cast<float>(tile->texture_width);
  b.blend_height = static_cast<float>(tile->texture_height);
  b.blend_inverse_width = 1.0f / b.blend_width;
  b.blend_inverse_height = 1.0f / b.blend_height;
  SetDeviceBlendGraph(s.transition_range, tile->texture, s.transition_param);
  return 0;
}

// The device projection follows the projection centre while its viewport follows the draw area.
void SendDeviceProjection() {
  DrawState& s = g_DrawState;
  Matrix4F pv;
  Matrix4F full;
  // The full matrix chains projection, the screen viewport and the inverse of the draw-area
  // viewport built in SendDeviceDrawArea, so it must be sent again whenever the draw area changes.
  MatMultiply(&pv, &s.projection, &s.screen_viewport);
  MatMultiply(&full, &pv, &s.clip_viewport_inverse);
  SetDeviceProjectionTransform(&full);
  s.projection_sent = 1;
}

// Returns -1 without a device. Viewport and scissor both take the draw area, and clip_viewport is
// centred on it: an area of (100, 50, 740, 530) gives a 640x480 viewport centred at (420, 290).
// Its inverse is stored before SendDeviceProjection, which reads it.
int SendDeviceDrawArea() {
  if (Device() == nullptr) return -1;
  DrawState& s = g_DrawState;
  const RECT& area = s.draw_area;
  SetDeviceViewportRect(area.left, area.top, area.right, area.bottom);
  SetDeviceScissorRect(&s.draw_area);
  float w = static_cast<float>(area.right - area.left);
  float h = static_cast<float>(area.bottom - area.top);
  MatViewport(&s.clip_viewport, static_cast<float>(area.left) + w * 0.5f, static_cast<float>(area.top) + h * 0.5f,
              w, h);
  MatInverse(&s.clip_viewport_inverse, &s.clip_viewport);
  SendDeviceProjection();
  return 0;
}

void SendWorld(const Matrix4F* matrix) {
  SetDeviceWorldTransform(matrix);
  g_DrawState.world_sent = 1;
}

void SendView(const Matrix4F* matrix) {
  SetDeviceViewTransform(matrix);
  g_DrawState.view_sent = 1;
}

// The two Sent queries compare against the state cache, so a caller can skip a send whose value
// the cache already holds.
bool FogModeSent(int mode) { return mode == g_DeviceRoom.states.fog_mode; }
void SendFogMode(int mode) { SetDeviceFogMode(mode); }
bool FogColorSent(uint32_t color) { return color == g_DeviceRoom.states.fog_color; }
void SendFogColor(uint32_t color) { SetDeviceFogColor(color); }
void SendFogRange(float start, float end) { SetDeviceFogRange(start, end); }

const GraphicsBackend kDeviceBackend = {
    .device = 1,
    .prepare_screen = PrepareDeviceScreen,
    .release_before_rebuild = ReleaseDeviceBeforeRebuild,
    .restore_after_rebuild = RestoreDeviceAfterRebuild,
    .refresh_dialog_box_mode = RefreshDialogBoxModeOnDevice,
    .switch_dialog_box_mode = SwitchDeviceDialogBoxMode,
    .reshow_after_activation = ReshowDeviceScreen,
    .has_target = HasDeviceTarget,
    .has_subtract_op = DeviceHasSubtractOp,
    .fill_rect = QueueFilledRect,
    .outline_rect = QueueOutlineRect,
    .select_target = SelectTarget,
    .clear_target = ClearDeviceDrawTarget,
    .lock_target = LockDeviceDrawTarget,
    .unlock_target = UnlockTarget,
    .copy_target_to_graph = CopyDeviceDrawTargetToGraph,
    .drop_target = DropTarget,
    .make_store = SetupDeviceGraphStore,
    .ready_present = ReadyDevicePresent,
    .present = PresentDeviceScreen,
    .make_mask_screen = MakeHardwareMaskScreen,
    .route_mask_screen = RouteMaskScreenOnDevice,
    .begin_masked_draw = BeginMaskedDrawOnDevice,
    .end_masked_draw = EndMaskedDrawOnDevice,
    .flush_batch = FlushBatch,
    .refresh_vertex_color = RefreshVertexColor,
    .send_texture_filter = SendTextureFilter,
    .attach_blend_graph = AttachDeviceBlendGraph,
    .send_draw_area = SendDeviceDrawArea,
    .send_world = SendWorld,
    .send_view = SendView,
    .send_projection = SendDeviceProjection,
    .fog_mode_sent = FogModeSent,
    .send_fog_mode = SendFogMode,
    .fog_color_sent = FogColorSent,
    .send_fog_color = SendFogColor,
    .send_fog_range = SendFogRange,
};

}  // namespace

const GraphicsBackend& DeviceBackend() { return kDeviceBackend; }

}  // namespace tervalo
