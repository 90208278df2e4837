// graphics_system.cpp -- graphics start-up and end, and screen-mode changes through a restart.
#include "engine/graphics/graphics_system.h"

#include "engine/core/frame_events.h"
#include "engine/core/log.h"
#include "engine/core/startup.h"
#include "engine/core/startup_steps.h"
#include "engine/core/window_mode.h"
#include "engine/graphics/backend.h"
#include "engine/graphics/device/shaders.h"
#include "engine/graphics/draw_settings.h"
#include "engine/graphics/draw_target.h"
#include "engine/graphics/frame_reads.h"
#include "engine/graphics/graph_record.h"
#include "engine/graphics/graphics_hooks.h"
#include "engine/graphics/graphics_state.h"
#include "engine/graphics/lights.h"
#include "engine/graphics/masks/mask_screen.h"
#include "engine/graphics/present.h"
#include "engine/graphics/screen_info.h"
#include "engine/graphics/soft/soft_screen.h"
#include "engine/graphics/window_events.h"
#include "engine/image/memimg.h"
#include "engine/image/render_tables.h"

namespace tervalo {

namespace {

struct ScreenMode {
  int width, height, bits, refresh;
};

ScreenMode ModeInForce() {
  const GraphicsState& s = g_GraphicsState;
  return ScreenMode{s.screen_width, s.screen_height, s.screen_color_bits, s.refresh_rate};
}

void StoreMode(const ScreenMode& m) {
  GraphicsState& s = g_GraphicsState;
  // Images shaped like the screen take the depth kept here, also one stored before graphics ever start.
  SetScreenColorBitsSource(GetScreenColorBits);
  s.screen_width = m.width;
  s.screen_height = m.height;
  s.screen_color_bits = m.bits;
  s.refresh_rate = m.refresh;
}

bool SameMode(const ScreenMode& a, const ScreenMode& b) {
  return a.width == b.width && a.height == b.height && a.bits == b.bits && a.refresh == b.refresh;
}

// The mode as the game sees it: a 640 x 480 screen emulating 320 x 240 is the 320 x 240 it was asked as.
ScreenMode ModeShown() {
  ScreenMode m = ModeInForce();
  if (IsEmulating320x240()) {
    m.width = 320;
    m.height = 240;
  }
  return m;
}

bool StartWithMode(const ScreenMode& m) {
  StoreMode(m);
  return StartGraphicsSystem() == 0;
}

// 0 when the screen restarted in some mode, 1 when nothing was running to restart.
int SwitchScreenModeNow(const ScreenMode& wanted) {
  GraphicsState& s = g_GraphicsState;
  WriteLogText("画面モード変更処理を開始します\n");
  IncreaseLogIndent();
  // The restart resets what the layers above keep of the screen (the default font): they carry it over.
  RunGraphicsHooks(GRAPHICS_MODE_CHANGING);
  ScreenMode remembered = ModeInForce();
  if (!IsEngineInitialised() && !IsEngineStarting()) {
    DecreaseLogIndent();
    return 1;
  }
  if (s.started != 0) EndGraphicsSystem();
  if (!StartWithMode(wanted)) {
    bool started = false;
    if (wanted.width == 320 && wanted.height == 240) {
      SetEmulate320x240Flag(1);
      started = StartWithMode(ScreenMode{640, 480, wanted.bits, wanted.refresh});
    }
    if (!started) started = StartWithMode(remembered);
    if (!started) started = StartWithMode(ScreenMode{640, 480, 16, 0});
    if (!started) ExitWithFatalError("予期せぬ画面モード変更不能現象が起きました2\n");
  }
  if (IsWindowMode() != 0) ApplyWindowModeStyle();
  RunGraphicsHooks(GRAPHICS_MODE_CHANGED);
  DecreaseLogIndent();
  WriteLogText("画面モード変更処理は正常に終了しました\n");
  return 0;
}

}  // namespace

int StartGraphicsSystem() {
  GraphicsState& s = g_GraphicsState;
  if (s.started != 0) return 0;
  // Images shaped like the screen ask for its depth at the time they are made, whatever mode is set later.
  SetScreenColorBitsSource(GetScreenColorBits);
  g_GraphTable.end_index = 0;
  g_GraphTable.live_count = 0;
  if (s.screen_width == 0) s.screen_width = 640;
  if (s.screen_height == 0) s.screen_height = 480;
  if (s.screen_color_bits == 0) s.screen_color_bits = 16;
  if (IsWindowMode() == 0 && s.screen_width == 320 && s.screen_height == 240) {
    s.emulate_320x240 = 1;
    s.screen_width = 640;
    s.screen_height = 480;
  }
  if (StartGraphicsDevice() != 0) {
    EndGraphicsSystem();
    return -1;
  }
  s.started = 1;
  Backend().prepare_screen();
  ResetDrawState();
  // The renderer's scale tables fill row by row as draws first use them (render_tables.h).
  MarkStartupStep("graphics screen and draw state");
  RunGraphicsHooks(GRAPHICS_STARTED);
  return 0;
}

int EndGraphicsSystem() {
  RunGraphicsHooks(GRAPHICS_ENDING);
  GraphicsState& s = g_GraphicsState;
  if (s.started != 0) {
    ReleaseAllGraphs(0);
    DeleteAllUserShaders();
    ReleaseMaskScreen();
    ReleaseAllMaskHandles();
    DeleteAllLights();
    DeleteDefaultLight();
    StopFrontTargetTimer();
    ReleaseGraphicsDevice();
    ReleaseSoftwareScreenImages();
    FreeShaderPack();
    UseBackend(SoftBackend());
    s.started = 0;
  } else {
    ReleaseGraphicsDevice();
  }
  return 0;
}

int RequestScreenMode(int width, int height, int color_bits, int refresh) {
  // A screen of no pixels (or of negative size) cannot be made.
  if (width <= 0 || height <= 0 || (color_bits != 8 && color_bits != 16 && color_bits != 32)) return -1;
  // Asked from inside the end, or once the user has closed the window, nothing restarts; from inside a start, a
  // recovery or a mode change (a callback run by their pumps), the switch waits for that step to be done.
  if (IsEngineEnding() || IsMainWindowDestroyed()) return -1;
  GraphicsState& s = g_GraphicsState;
  if (s.started != 0 && InEngineSequence()) {
    s.screen_mode_deferred = 1;
    s.deferred_width = width;
    s.deferred_height = height;
    s.deferred_color_bits = color_bits;
    s.deferred_refresh = refresh;
    return 0;
  }
  if (!IsEngineInitialised()) {
    StoreMode(ScreenMode{width, height, color_bits, refresh});
    return 0;
  }
  ScreenMode remembered = ModeInForce();
  SwitchScreenMode(width, height, color_bits, 0, refresh);
  ScreenMode now = ModeInForce();
  ScreenMode asked{width, height, color_bits, refresh};
  if (SameMode(now, asked) || SameMode(ModeShown(), asked)) return 0;
  if (!SameMode(now, remembered) && SameMode(now, ScreenMode{640, 480, 16, 0})) return -2;
  return -1;
}

int SwitchScreenMode(int width, int height, int color_bits, int keep_emulation, int refresh) {
  GraphicsState& s = g_GraphicsState;
  bool full_screen = IsWindowMode() == 0;
  if (full_screen && width == 320 && height == 240) {
    s.emulate_320x240 = 1;
    width = 640;
    height = 480;
  } else {
    if (IsWindowMode() == 1 && keep_emulation == 1 && s.emulate_320x240 != 0 && s.screen_width == 640 &&
        s.screen_height == 480) {
      width = 320;
      height = 240;
    }
    s.emulate_320x240 = 0;
    if (width == -1) width = s.screen_width;
    if (height == -1) height = s.screen_height;
  }
  if (color_bits == -1) color_bits = s.screen_color_bits;
  if (refresh == -1) refresh = s.refresh_rate;
  ScreenMode wanted{width, height, color_bits, refresh};
  if (SameMode(wanted, ModeInForce()) && keep_emulation == 0) return 0;

  // Messages handled by the pumps of the restart (and the one after it) must not enter it.
  BeginEngineSequence();
  if (SwitchScreenModeNow(wanted) == 0) {
    ProcessFrameEventsInner();
    SelectDrawTarget(GetDrawTarget());
  }
  EndEngineSequence();
  return 0;
}

void RunDeferredGraphicsSteps() {
  GraphicsState& s = g_GraphicsState;
  if (InEngineSequence() || !IsEngineInitialised()) return;
  if (s.screen_mode_deferred != 0) {
    s.screen_mode_deferred = 0;
    // The request returned 0 when it was kept, so a switch that fails now is told in the log.
    if (RequestScreenMode(s.deferred_width, s.deferred_height, s.deferred_color_bits, s.deferred_refresh) != 0)
      WriteLogFormat("画面モードの変更に失敗しました %d x %d  %d bit", s.deferred_width, s.deferred_height,
                     s.deferred_color_bits);
  }
  // A recovery waits for the window to be active, as the one asked for by an activation does.
  if (s.recovery_deferred != 0 && IsWindowActive() != 0) RecoverGraphicsDevice();
}

void ClearDeferredGraphicsSteps() {
  g_GraphicsState.recovery_deferred = 0;
  g_GraphicsState.screen_mode_deferred = 0;
}


int IsFullScreen() { return IsWindowMode() == 0 ? 1 : 0; }

int SetHardwareRenderingFlag(int flag) {
  if (IsEngineInitialised()) return -1;
  g_GraphicsState.software_only = flag == 0 ? 1 : 0;
  return 0;
}

}  // namespace tervalo
