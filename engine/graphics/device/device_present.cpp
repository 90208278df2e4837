// device_present.cpp -- presenting the back buffer through the device's swap chain.
#include "engine/graphics/present.h"

#include "engine/graphics/layered_image.h"
#include "engine/core/window_helpers.h"
#include "engine/graphics/device/device_record.h"
#include "engine/graphics/device/vertex_batch.h"
#include "engine/graphics/draw_target.h"
#include "engine/graphics/frame_reads.h"
#include "engine/graphics/graphics_state.h"
#include "engine/graphics/screen_info.h"
#include "engine/graphics/soft/soft_screen.h"
#include "engine/image/memimg_transfer.h"

namespace tervalo {

using namespace platform;

// Flushes the batch and ends the scene first so queued draws reach the back buffer. A layered
// window skips the swap chain: the whole back buffer is locked, handed over as an image, and the
// previous draw target restored.
int PresentDeviceScreen(const RECT* window_rect, const RECT& mapped, RECT source, RECT destination, bool emulating) {
  GraphicsState& s = g_GraphicsState;
  DeviceRecord& r = g_DeviceRoom.device;
  FlushVertexBatch();
  EndDeviceScene();
  // A layered window takes the back buffer as an image.
  if (g_SystemState.settings.layered != 0) {
    if (GetPresentVSyncFlag() != 0) WaitForFlipPacing();
    int target = g_DrawState.draw_target;
    SelectDrawTarget(DRAW_TARGET_BACK);
    RECT whole{0, 0, s.screen_width, s.screen_height};
    GraphImage image{};
    if (LockDrawTarget(&whole, &image) == 0) {
      UpdateLayeredWindowImage(&image);
      UnlockDrawTarget();
    }
    SelectDrawTarget(target);
    return 0;
  }
  if (emulating) {
    // Emulation stretches a 320x240 source to 640x480.
    destination = RECT{0, 0, 640, 480};
    source = RECT{0, 0, 320, 240};
  }
  if (r.device == nullptr) return 0;
  // A sub back buffer, when there is one, is copied onto the back buffer before presenting; a
  // failed copy returns -1.
  if (r.sub_back_buffer != nullptr &&
      FAILED(r.device->StretchRect(r.sub_back_buffer, nullptr, r.back_buffer, nullptr, D3DTEXF_NONE))) {
    return -1;
  }
  if (r.swap_chain == nullptr) return 0;
  uint64_t start = GetTickMicroseconds(0);
  HRESULT result = S_OK;
  // Windowed with a window rect presents the mapped rect; windowed otherwise records and presents
  // source to destination; full screen uses the whole buffer unless emulating or scaling.
  if (IsWindowMode() != 0 && window_rect != nullptr) {
    result = r.swap_chain->Present(&mapped, window_rect, GetMainHwnd(), nullptr, 0);
  } else if (IsWindowMode() != 0) {
    s.presented_rect = source;
    result = r.swap_chain->Present(&source, &destination, GetMainHwnd(), nullptr, 0);
  } else if (!emulating && s.scaled_output == 0) {
    result = r.swap_chain->Present(nullptr, nullptr, GetMainHwnd(), nullptr, 0);
  } else {
    result = r.swap_chain->Present(&source, &destination, GetMainHwnd(), nullptr, 0);
  }
  if (FAILED(result)) return -1;
  // When always running with vsync, a present that came back in under 500 microseconds is followed
  // by a pacing wait.
  if (g_SystemState.settings.run_always != 0 && GetPresentVSyncFlag() != 0 && GetTickMicroseconds(0) - start < 500) {
    WaitForFlipPacing();
  }
  return 0;
}

}  // namespace tervalo
