// device_restore.cpp -- after a lost device: new device objects, textures made again, pictures reloaded.
#include "engine/graphics/device/device_restore.h"

#include <cstring>
#include <string>

#include "engine/core/log.h"
#include "engine/core/system_state.h"
#include "engine/graphics/backend.h"
#include "engine/graphics/camera.h"
#include "engine/graphics/device/device_state_cache.h"
#include "engine/graphics/device/graph_textures.h"
#include "engine/graphics/draw_settings.h"
#include "engine/graphics/draw_target.h"
#include "engine/graphics/frame_reads.h"
#include "engine/graphics/graph_transfer.h"
#include "engine/graphics/graphics_hooks.h"
#include "engine/graphics/graphics_state.h"
#include "engine/graphics/masks/mask_screen.h"
#include "engine/graphics/models/model_tables.h"
#include "engine/graphics/present.h"
#include "engine/graphics/soft/soft_screen.h"
#include "engine/image/image_loader.h"
#include "engine/input/input_system.h"

namespace tervalo {

namespace {

// Keeps the last loaded file, with its alpha image, so neighbouring graph slots sharing a path and
// loader option load it once.
struct HeldImage {
  std::string path;
  int loader_option = 0;
  bool loaded = false;
  GraphImage image{};
  GraphImage alpha{};
  bool has_alpha = false;

  // Frees only what was loaded, the alpha image only when present, and leaves the holder empty.
  void Free() {
    if (loaded) {
      FreeGraphImage(&image);
      if (has_alpha) FreeGraphImage(&alpha);
    }
    loaded = false;
    has_alpha = false;
  }
};

// A negative loader result fails and leaves the holder unloaded; 0 means an alpha image came with
// it. Loader option 1 also decompresses the image's blocks.
bool LoadHeld(HeldImage* held, const char* path, int loader_option) {
  held->Free();
  held->path = path;
  held->loader_option = loader_option;
  held->image = GraphImage{};
  held->alpha = GraphImage{};
  int result = LoadGraphImageWithAlpha(path, nullptr, 0, 0, nullptr, 0, ALPHA_IMAGE_FROM_FILE_NAME, &held->image,
                                       &held->alpha, 0);
  if (result < 0) return false;
  held->loaded = true;
  held->has_alpha = result == 0;
  if (loader_option == 1) DecompressGraphImageBlocks(&held->image);
  return true;
}

}  // namespace

// A null callback installs ReloadGraphsFromFiles, so after any install HasGraphReloadCallback
// returns 1.
int InstallGraphReloadCallback(GraphReloadCallback callback) {
  g_DrawState.reload_callback = callback != nullptr ? callback : ReloadGraphsFromFiles;
  return 0;
}

int HasGraphReloadCallback() { return g_DrawState.reload_callback != nullptr ? 1 : 0; }

// Model textures are rebuilt and the restored-pictures hook runs after whichever reload ran.
int RunGraphReload() {
  if (g_DrawState.reload_callback != nullptr) {
    g_DrawState.reload_callback();
  } else {
    ReloadGraphsFromFiles();
  }
  RebuildModelTextures();
  RunGraphicsHooks(GRAPHICS_PICTURES_RESTORED);
  return 0;
}

// Returns the number of load attempts, failed ones included. Reuse works only between neighbouring
// slots: slots 3 and 4 from file A, 5 from B and 6 from A again make three loads.
int ReloadGraphsFromFiles() {
  WriteLogText("グラフィックを復帰します\n");
  HeldImage held;
  int loads = 0;
  int end = g_GraphTable.end_index;
  for (int slot = 0; slot < end; ++slot) {
    GraphRecord* record = g_GraphTable.slots[slot];
    if (record == nullptr || record->source_name == nullptr) continue;
    // The transfer replaces the graphic's name record, so the path is copied first.
    std::string path = record->source_name->path;
    bool same = held.loaded && held.path == path && held.loader_option == record->loader_option;
    if (!same) {
      ++loads;
      if (!LoadHeld(&held, path.c_str(), record->loader_option)) {
        WriteLogFormat("ファイル:%s がロードできませんでした", path.c_str());
        continue;
      }
    }
    TransferGraphImageToGraph(path.c_str(), &held.image, held.has_alpha ? &held.alpha : nullptr, record->source_x,
                              record->source_y, record->handle, record->loader_option);
  }
  held.Free();
  return loads;
}

// Mode 1 takes new screen settings, where -1 keeps the current value; any other mode restarts
// input instead. If the device does not start, this returns 0 without restoring.
int RebuildGraphicsDevice(int mode, int width, int height, int color_bits, int refresh) {
  GraphicsState& g = g_GraphicsState;
  Backend().release_before_rebuild();
  ReleaseGraphicsDevice();
  if (mode == 1) {
    if (width != -1) g.screen_width = width;
    if (height != -1) g.screen_height = height;
    if (color_bits != -1) g.screen_color_bits = color_bits;
    if (refresh != -1) g.refresh_rate = refresh;
  } else {
    // Input sits below graphics: it is restarted straight, not through a hook.
    EndInputSystem();
    StartInputSystem();
  }
  if (StartGraphicsDevice() != 0) return 0;
  return Backend().restore_after_rebuild(mode);
}

void ReleaseDeviceBeforeRebuild() {
  ReleaseMaskSurfaces();
  ReleaseAllGraphTextures();
}

int RestoreDeviceAfterRebuild(int mode) {
  const GraphicsState& g = g_GraphicsState;
  CreateAllGraphTextures();
  RemakeMaskScreen();
  DrawState& s = g_DrawState;
  // The matrices are copied before the target is selected and states reapplied, and mode 0 sets
  // them back at the end along with the requested draw area.
  Matrix4F view = s.view;
  Matrix4F projection = s.projection;
  Matrix4F screen_viewport = s.screen_viewport;
  Matrix4F world = s.world;
  SelectDrawTarget(s.draw_target);
  ReapplyDeviceStates();
  for (int i = 0; i < 2; ++i) {
    ClearDrawTarget(nullptr);
    PresentScreenRegion(nullptr);
  }
  // Mode 1 reloads straight from files, bypassing any installed callback; other modes go through
  // RunGraphReload.
  if (mode == 1) {
    ReloadGraphsFromFiles();
    RebuildModelTextures();
    RunGraphicsHooks(GRAPHICS_PICTURES_RESTORED);
  } else {
    RunGraphReload();
  }
  ReapplyBaseDeviceStates();
  RebuildAllModelBaseBuffers();
  s.lights.lights_resend = 1;
  if (mode == 0) {
    const RECT& area = g.requested_draw_area;
    SetDrawClipRect(area.left, area.top, area.right, area.bottom);
    SetWorldMatrix(&world);
    SetViewMatrix(&view);
    SetCustomProjection(&projection);
    SetScreenViewportMatrix(&screen_viewport);
  }
  return 0;
}

int RecoverGraphicsDevice() {
  // Nothing is rebuilt while the engine does not run (before its start, after its end), once its end has begun
  // or once the user has closed the window; a recovery asked for inside another step (its pumps handle the
  // window's activations) would end and restart what that step is building.
  if (IsEngineEnding() || IsMainWindowDestroyed() || (!IsEngineInitialised() && !IsEngineStarting())) return -1;
  // Inside an engine sequence the recovery is only recorded in recovery_deferred and 0 returned;
  // otherwise the flag is cleared and a mode-0 rebuild keeping every screen setting runs inside
  // its own sequence.
  if (InEngineSequence()) {
    g_GraphicsState.recovery_deferred = 1;
    return 0;
  }
  g_GraphicsState.recovery_deferred = 0;
  BeginEngineSequence();
  RebuildGraphicsDevice(0, -1, -1, -1, -1);
  EndEngineSequence();
  return 0;
}

}  // namespace tervalo
