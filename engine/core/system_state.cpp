// system_state.cpp -- the one SystemState record, the window style table and the state's accessors.
#include "engine/core/system_state.h"

#include "platform/window/display.h"

namespace tervalo {

// Value-initialised, so every flag, handle and setting in the one record that all the accessors
// below read starts at 0 or null.
SystemState g_SystemState{};

// Indexed by SystemState::window_style; each row holds a window style and extended style for the
// window mode, then a pair for full screen.
const WindowStyleRow WindowStyleTable[11] = {
    {0x80CA0000u, 0x300u, 0x80000000u, 0x8u}, {0x80080000u, 0x300u, 0x80000000u, 0x8u},
    {0x80080000u, 0x0u, 0x80000000u, 0x8u},   {0x80CA0000u, 0x80u, 0x80000000u, 0x8u},
    {0x80080000u, 0x80u, 0x80000000u, 0x8u},  {0x80C80000u, 0x100u, 0x80000000u, 0x8u},
    {0x80CA0000u, 0x300u, 0x80000000u, 0x8u}, {0x80CB0000u, 0x300u, 0x80000000u, 0x8u},
    {0x81CB0000u, 0x300u, 0x80000000u, 0x8u}, {0x80CA0000u, 0x100u, 0x80000000u, 0x8u},
    {0x0u, 0x0u, 0x0u, 0x0u},
};

int IsQuitRequested() { return g_SystemState.run.quit; }
HWND GetMainHwnd() { return g_SystemState.main_window; }
int IsWindowMode() { return g_SystemState.window_mode; }
int IsWindowActive() { return g_SystemState.run.active; }
int GetRunAlwaysFlag() { return g_SystemState.settings.run_always; }
int IsMmxUsable() { return g_SystemState.info.mmx; }
int IsWindowClosing() { return g_SystemState.run.closing; }

// While the engine is not initialised, the values are read from the platform now; once it is, the
// desktop values kept in the run state are returned. Any null pointer is skipped, and the result
// is always 0.
int GetDesktopScreenInfo(int* width, int* height, int* color_bits) {
  const WindowRunState& run = g_SystemState.run;
  bool live = run.initialised == 0;
  if (width != nullptr) *width = live ? platform::GetSystemMetrics(platform::SM_CXSCREEN) : run.desktop_width;
  if (height != nullptr) *height = live ? platform::GetSystemMetrics(platform::SM_CYSCREEN) : run.desktop_height;
  if (color_bits != nullptr) *color_bits = live ? platform::GetDesktopColorBits() : run.desktop_color_bits;
  return 0;
}

double GetWindowScaleRates(double* x_rate, double* y_rate) {
  if (g_SystemState.scale_x <= 0.0) g_SystemState.scale_x = 1.0;
  if (g_SystemState.scale_y <= 0.0) g_SystemState.scale_y = 1.0;
  double x = 1.0, y = 1.0;
  if (g_SystemState.window_mode != 0) {
    x = g_SystemState.scale_x;
    y = g_SystemState.scale_y;
  }
  if (x_rate != nullptr) *x_rate = x;
  if (y_rate != nullptr) *y_rate = y;
  return x;
}

bool InEngineSequence() {
  return g_SystemState.starting != 0 || g_SystemState.end_running != 0 || g_SystemState.sequence_depth > 0 ||
         g_SystemState.run.mode_change_in_progress != 0;
}

bool IsEngineEnding() { return g_SystemState.end_running != 0; }

// False once the end has set main_window to null, even with the destroyed flag still set.
bool IsMainWindowDestroyed() { return g_SystemState.main_window != nullptr && g_SystemState.run.destroyed != 0; }

void BeginEngineSequence() { ++g_SystemState.sequence_depth; }

// The depth never drops below zero, so an End without a matching Begin leaves it at 0.
void EndEngineSequence() {
  if (g_SystemState.sequence_depth > 0) --g_SystemState.sequence_depth;
}

// The stored flag is the inverse of enable: enable 0 records composition_off 1, any other value
// records 0. The result is always 0.
int SetDesktopComposition(int enable) {
  // Linux has no composition switch to call; the wanted state is recorded for the restore on deactivation.
  int off = enable == 0 ? 1 : 0;
  if (off != g_SystemState.composition_off) g_SystemState.composition_off = off;
  return 0;
}

}  // namespace tervalo
