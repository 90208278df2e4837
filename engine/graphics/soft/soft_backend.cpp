// soft_backend.cpp -- the software path's table: each operation that differs between the paths, in software.
#include "engine/graphics/backend.h"

#include "engine/graphics/draw_functions.h"
#include "engine/graphics/draw_state.h"
#include "engine/graphics/graph_record.h"
#include "engine/graphics/graph_store.h"
#include "engine/graphics/graphics_state.h"
#include "engine/graphics/masks/mask_screen.h"
#include "engine/graphics/soft/soft_present.h"
#include "engine/graphics/soft/soft_screen.h"
#include "engine/graphics/soft/soft_target.h"
#include "engine/image/render_tables.h"

namespace tervalo {

namespace {

void PrepareSoftScreen() { CreateSoftwarePrimaryImage(); }

// The device's objects are gone already when the software path is rebuilt.
void ReleaseNothingBeforeRebuild() {}

// The software screen has no dialog-box mode.
int NoDialogBoxMode(int /*flag*/) { return 0; }

// Before the screen image exists (and after it is gone) there is nothing to draw into.
bool HasSoftTarget() { return g_GraphicsState.software_target != nullptr; }

// The software renderer subtracts itself.
bool SoftHasSubtractOp() { return true; }

// Reading the software target needs no unlock.
void UnlockNothing() {}

// A freed graphic's view stops being the software target in ReleaseGraph itself.
void DropNoTarget(int /*graph*/) {}

// The software screen is shown by the next present; it needs nothing before one.
void ReadyNothing() {}

// The software path keeps the settings below in the draw state only; the renderer reads them from there.
void KeepOnly() {}
void KeepTextureFilter(int /*mode*/) {}
void KeepMatrix(const Matrix4F* /*matrix*/) {}
bool AlwaysSent(int /*mode*/) { return true; }
bool ColorAlwaysSent(uint32_t /*color*/) { return true; }
void KeepFogMode(int /*mode*/) {}
void KeepFogColor(uint32_t /*color*/) {}
void KeepFogRange(float /*start*/, float /*end*/) {}
int KeepDrawArea() { return 0; }

int AttachSoftBlendGraph(GraphRecord* record) {
  const DrawState& s = g_DrawState;
  g_GraphicsState.software_blend_graph = record != nullptr ? &record->store->image : nullptr;
  BuildBlendGraphFactorTable(s.transition_param, s.transition_range);
  return 0;
}

const GraphicsBackend kSoftBackend = {
    .device = 0,
    .prepare_screen = PrepareSoftScreen,
    .release_before_rebuild = ReleaseNothingBeforeRebuild,
    .restore_after_rebuild = RestoreSoftScreenAfterRebuild,
    .refresh_dialog_box_mode = NoDialogBoxMode,
    .switch_dialog_box_mode = NoDialogBoxMode,
    .reshow_after_activation = ReadyNothing,
    .has_target = HasSoftTarget,
    .has_subtract_op = SoftHasSubtractOp,
    .fill_rect = SoftFillRect,
    .outline_rect = SoftDrawOutlineRect,
    .select_target = SelectSoftDrawTarget,
    .clear_target = ClearSoftDrawTarget,
    .lock_target = LockSoftDrawTarget,
    .unlock_target = UnlockNothing,
    .copy_target_to_graph = CopySoftDrawTargetToGraph,
    .drop_target = DropNoTarget,
    .make_store = SetupSoftGraphStore,
    .ready_present = ReadyNothing,
    .present = PresentSoftScreen,
    .make_mask_screen = MakeSoftMaskScreen,
    .route_mask_screen = RouteMaskScreenInSoftware,
    .begin_masked_draw = BeginMaskedDrawInSoftware,
    .end_masked_draw = EndMaskedDrawInSoftware,
    .flush_batch = KeepOnly,
    .refresh_vertex_color = KeepOnly,
    .send_texture_filter = KeepTextureFilter,
    .attach_blend_graph = AttachSoftBlendGraph,
    .send_draw_area = KeepDrawArea,
    .send_world = KeepMatrix,
    .send_view = KeepMatrix,
    .send_projection = KeepOnly,
    .fog_mode_sent = AlwaysSent,
    .send_fog_mode = KeepFogMode,
    .fog_color_sent = ColorAlwaysSent,
    .send_fog_color = KeepFogColor,
    .send_fog_range = KeepFogRange,
};

}  // namespace

const GraphicsBackend& SoftBackend() { return kSoftBackend; }

}  // namespace tervalo
