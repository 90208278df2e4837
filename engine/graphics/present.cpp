// present.cpp -- showing the back screen: the window rectangle mapped into the screen, the present hooks, the path's present.
#include "engine/graphics/present.h"

#include "engine/core/text.h"
#include "engine/graphics/backend.h"
#include "engine/graphics/draw_settings.h"
#include "engine/graphics/frame_reads.h"
#include "engine/graphics/graphics_hooks.h"
#include "engine/graphics/graphics_state.h"
#include "engine/graphics/screen_info.h"
#include "platform/gdi/screen_output.h"

namespace tervalo {

namespace {

// PresentScreenRegion picks a source rectangle: the screen, or its 320 x 240 corner when
// emulating. It scales the destination in window mode and maps an optional window rectangle into
// screen coordinates. It then runs the presenting hooks and hands everything to the current
// backend's present. A one-shot window timer with this id keeps presenting while the front screen
// is the draw target. DrawUnderPlainSettings brackets a drawing callback with saved and restored
// clip, blend and tint.
inline constexpr int FRONT_TARGET_TIMER_ID = 0x7FFF;
inline constexpr unsigned FRONT_TARGET_PERIOD_MS = 32;

}  // namespace

// Saves the clip area, the requested draw area, the blend mode with its parameter, and the tint
// before the screen-wide clip and plain settings go in. After draw returns they are put back.
// requested_draw_area is written after SetDrawClipRect, so it ends as it was saved.
void DrawUnderPlainSettings(void (*draw)()) {
  RECT area = g_DrawState.draw_area;
  RECT requested = g_GraphicsState.requested_draw_area;
  int parameter = 0;
  int mode = GetBlendMode(&parameter);
  uint32_t tint = GetDrawTint();
  int width = 0;
  int height = 0;
  GetScreenSizeOrDefault(&width, &height);
  SetDrawClipRect(0, 0, width, height);
  ChangeBlendMode(BLEND_MODE_NONE, 0);
  SetDrawTintPacked(DRAW_TINT_WHITE);
  draw();
  SetDrawClipRect(area.left, area.top, area.right, area.bottom);
  g_GraphicsState.requested_draw_area = requested;
  ChangeBlendMode(mode, parameter);
  SetDrawTintPacked(tint);
}

int PresentScreenRegion(const RECT* window_rect) {
  // Gives -1 before the engine is initialised or once a quit has been requested, and presents
  // nothing.
  if (!IsEngineInitialised() || IsQuitRequested() != 0) return -1;
  int w = 0;
  int h = 0;
  GetScreenSizeOrDefault(&w, &h);
  bool emulating = IsEmulating320x240();
  RECT source{0, 0, w, h};
  if (emulating) source = RECT{0, 0, 320, 240};
  RECT destination{0, 0, w, h};
  if (IsWindowMode() != 0 && !emulating) {
    double x_rate = 1.0;
    double y_rate = 1.0;
    GetWindowScaleRates(&x_rate, &y_rate);
    destination = RECT{0, 0, DoubleToInt(w * x_rate), DoubleToInt(h * y_rate)};
  }

  // A window rectangle is mapped into the screen by the size it is shown at.
  RECT mapped{};
  if (window_rect != nullptr) {
    int dw = destination.right - destination.left;
    int dh = destination.bottom - destination.top;
    if (dw <= 0 || dh <= 0) return -1;
    int sw = source.right - source.left;
    int sh = source.bottom - source.top;
    // Integer scaling from the shown size back to the screen size. For example, a 640 x 480 screen
    // shown at 1280 x 960 maps a window left edge of 101 to 101*640/1280 = 50, truncated. A
    // rectangle too thin to survive the truncation collapses and gives -1.
    mapped.left = window_rect->left * sw / dw + source.left;
    mapped.right = window_rect->right * sw / dw + source.left;
    mapped.top = window_rect->top * sh / dh + source.top;
    mapped.bottom = window_rect->bottom * sh / dh + source.top;
    if (mapped.left == mapped.right || mapped.top == mapped.bottom) return -1;
  }
  RunGraphicsHooks(GRAPHICS_PRESENTING);

  return Backend().present(window_rect, mapped, source, destination, emulating);
}

int PresentScreen() { return PresentScreenRegion(nullptr); }

int PresentScreenWithSubBuffer() {
  Backend().ready_present();
  return PresentScreen();
}

namespace {
void FrontTargetTimerThunk(platform::HWND, platform::UINT, uintptr_t, uint32_t) { FrontTargetTimerProc(); }
}  // namespace

void ArmFrontTargetTimer() {
  platform::SetTimer(GetMainHwnd(), FRONT_TARGET_TIMER_ID, FRONT_TARGET_PERIOD_MS, FrontTargetTimerThunk);
}

void StopFrontTargetTimer() { platform::KillTimer(GetMainHwnd(), FRONT_TARGET_TIMER_ID); }

// Stops the timer first, so the timer never fires twice for one arming. It presents and re-arms
// only while the front screen is the target and the window is not layered; otherwise the timer
// stays stopped.
void FrontTargetTimerProc() {
  StopFrontTargetTimer();
  if (g_DrawState.draw_target != DRAW_TARGET_FRONT || g_SystemState.settings.layered != 0) return;
  Backend().ready_present();
  PresentScreenRegion(nullptr);
  ArmFrontTargetTimer();
}

}  // namespace tervalo
