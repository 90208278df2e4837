// soft_screen.cpp -- the software screen and its images, the DirectDraw object, pacing, and the layer's release.
#include "engine/graphics/soft/soft_screen.h"

#include <cstring>

#include "engine/core/log.h"
#include "engine/core/startup.h"
#include "engine/core/window_mode.h"
#include "engine/graphics/backend.h"
#include "engine/graphics/device/d3d_device.h"
#include "engine/graphics/device/shaders.h"
#include "engine/graphics/display_modes.h"
#include "engine/graphics/draw_target.h"
#include "engine/graphics/frame_reads.h"
#include "engine/graphics/graphics_state.h"
#include "engine/graphics/models/model_tables.h"
#include "engine/softrender/softrender.h"
#include "platform/kernel/clock.h"
#include "platform/window/display.h"

namespace tervalo {

namespace {

// The software room's own state: the DirectDraw object that paces, the screen and the fonts' two work images
// (GraphicsState points at the images while they live).
struct SoftScreenState {
  platform::DirectDraw7* direct_draw;
  MEMIMG screen;
  MEMIMG text_work_image;
  MEMIMG gray_text_work_image;
};

SoftScreenState g_SoftScreen = {};

int64_t NowMicroseconds() {
  int64_t count = 0;
  platform::QueryPerformanceCounter(&count);
  return count / 1000;
}

void WaitForBlank() {
  platform::DirectDraw7* direct_draw = g_SoftScreen.direct_draw;
  if (direct_draw != nullptr) direct_draw->WaitForVerticalBlank(platform::DDWAITVB_BLOCKBEGIN, nullptr);
}

}  // namespace

int CreateDirectDrawObject() {
  if (g_SoftScreen.direct_draw != nullptr) {
    g_SoftScreen.direct_draw->Release();
    g_SoftScreen.direct_draw = nullptr;
  }
  WriteLogText("DirectDraw オブジェクトの取得を行います....  ");
  g_SoftScreen.direct_draw = platform::CreateDirectDraw7();
  if (g_SoftScreen.direct_draw == nullptr) {
    WriteLogText("オブジェクトの取得に失敗しました\n");
    return -1;
  }
  WriteLogText("成功\n");
  WriteLogText("引き続き初期化処理... ");
  if (g_SoftScreen.direct_draw->Initialize(nullptr) != 0) {
    WriteLogText("DirectDrawオブジェクトの初期化に失敗しました\n");
    g_SoftScreen.direct_draw->Release();
    g_SoftScreen.direct_draw = nullptr;
    return -1;
  }
  WriteLogText("初期化に成功しました\n");
  g_SoftScreen.direct_draw->SetCooperativeLevel(GetMainHwnd(), platform::DDSCL_NORMAL);
  return 0;
}

platform::DirectDraw7* GetDirectDrawObject() { return g_SoftScreen.direct_draw; }

platform::DDCAPS* ZeroDirectDrawCaps(platform::DDCAPS* caps) {
  if (caps != nullptr) std::memset(caps, 0, sizeof *caps);
  return caps;
}

int MeasureRefreshPeriod() {
  GraphicsState& s = g_GraphicsState;
  s.refresh_period_us = -1;
  // The period comes from the display mode's rate (60 Hz when none is reported): the blanks here are the
  // stand-in's own clock, so timing them would only measure the stand-in against itself, at the cost of a
  // quarter second of start-up.
  uint32_t hz = 0;
  if (g_SoftScreen.direct_draw != nullptr && g_SoftScreen.direct_draw->GetMonitorFrequency(&hz) == 0) {
    s.refresh_period_us = 1000000 / static_cast<int64_t>(hz != 0 ? hz : 60);
  }
  WaitForFlipPacing();
  return 0;
}

void WaitForFlipPacing() {
  GraphicsState& s = g_GraphicsState;
  int64_t target = s.refresh_period_us == -1 ? 4000 : s.refresh_period_us - 3000;
  if (NowMicroseconds() - s.last_flip_time_us >= target) {
    WaitForBlank();
    s.last_flip_time_us = NowMicroseconds();
    platform::Sleep(0);
    return;
  }
  platform::Sleep(0);
  // The whole milliseconds still to wait in one sleep, not one wake-up per millisecond: the same end, since
  // each round still stops at the first millisecond past the target.
  for (int64_t left = target - (NowMicroseconds() - s.last_flip_time_us); left > 0;
       left = target - (NowMicroseconds() - s.last_flip_time_us)) {
    platform::Sleep(static_cast<uint32_t>((left + 999) / 1000));
  }
  WaitForBlank();
  s.last_flip_time_us = NowMicroseconds();
}

int ChangeDisplayResolution() {
  GraphicsState& s = g_GraphicsState;
  WriteLogFormat("画面モードの変更処理を開始します %u x %u  %u bit ", static_cast<unsigned>(s.screen_width),
                 static_cast<unsigned>(s.screen_height), static_cast<unsigned>(s.screen_color_bits));
  IncreaseLogIndent();
  if (s.screen_color_bits != 16 && s.screen_color_bits != 32) {
    DecreaseLogIndent();
    return -1;
  }
  WriteLogText("画面解像度を変更します... ");
  // The display is never really switched: the mode is a virtual one the window layer shows centred.
  platform::DEVMODEA mode{s.screen_width, s.screen_height, s.screen_color_bits, s.refresh_rate};
  bool changed = platform::ChangeDisplaySettingsA(&mode, platform::CDS_FULLSCREEN) == platform::DISP_CHANGE_SUCCESSFUL;
  if (!changed) {
    mode.refresh_rate = 0;
    s.refresh_rate = 0;
    changed = platform::ChangeDisplaySettingsA(&mode, 0) == platform::DISP_CHANGE_SUCCESSFUL;
  }
  if (!changed && s.screen_width == 320 && s.screen_height == 240) {
    s.screen_width = 640;
    s.screen_height = 480;
    s.emulate_320x240_setting = 1;
    mode.width = 640;
    mode.height = 480;
    changed = platform::ChangeDisplaySettingsA(&mode, 0) == platform::DISP_CHANGE_SUCCESSFUL;
    if (changed) ApplyWindowModeStyle();
  }
  if (!changed) {
    WriteLogText("画面モードの変更に失敗しました\n");
    DecreaseLogIndent();
    return -1;
  }
  s.display_changed = 1;
  WriteLogText("成功しました\n");
  DecreaseLogIndent();
  return 0;
}

int CreateSoftwarePrimaryImage() {
  GraphicsState& s = g_GraphicsState;
  if (CreateScreenMemImg(&g_SoftScreen.screen, s.screen_width, s.screen_height, -1) < 0) {
    ExitWithFatalError("プライマリサーフェス用の MEMIMG の作成に失敗しました\n");
  }
  int format = g_SoftScreen.screen.body->format;
  CreateMemImg(&g_SoftScreen.text_work_image, s.screen_width, s.screen_height, -1, 0, format, 0, 0, 0, nullptr);
  CreateMemImg(&g_SoftScreen.gray_text_work_image, s.screen_width, s.screen_height, -1, 0, format, 0, 1, 0, nullptr);
  s.software_screen = &g_SoftScreen.screen;
  s.text_work_image = &g_SoftScreen.text_work_image;
  s.gray_text_work_image = &g_SoftScreen.gray_text_work_image;
  int red = 0;
  int green = 0;
  int blue = 0;
  GetBackgroundColor(&red, &green, &blue);
  WipeMemImg(&g_SoftScreen.screen, nullptr, ComposePixelCode(g_SoftScreen.screen.body->layout, red, green, blue, 0));
  s.software_target = &g_SoftScreen.screen;
  return 0;
}

int ReleaseGraphicsDevice() {
  GraphicsState& s = g_GraphicsState;
  ReleaseAllModelBuffers();
  ReleaseBuiltInShaders();
  // Whatever the window-mode flag now says: a switch to window mode has already set it when graphics end.
  if (s.display_changed != 0) platform::ChangeDisplaySettingsA(nullptr, 0);
  s.display_changed = 0;
  ReleaseDeviceObjects();
  FreeDisplayModeList();
  if (g_SoftScreen.direct_draw != nullptr) {
    g_SoftScreen.direct_draw->Release();
    g_SoftScreen.direct_draw = nullptr;
  }
  return 0;
}

// No device came back from a rebuild: drawing goes on in software, which needs its screen.
int RestoreSoftScreenAfterRebuild(int /*mode*/) {
  if (g_GraphicsState.software_screen == nullptr) {
    CreateSoftwarePrimaryImage();
    SelectDrawTarget(DRAW_TARGET_BACK);
  }
  return 0;
}

// The graphics end releases the three software images.
void ReleaseSoftwareScreenImages() {
  GraphicsState& s = g_GraphicsState;
  ReleaseMemImg(&g_SoftScreen.screen);
  ReleaseMemImg(&g_SoftScreen.text_work_image);
  ReleaseMemImg(&g_SoftScreen.gray_text_work_image);
  s.software_screen = nullptr;
  s.text_work_image = nullptr;
  s.gray_text_work_image = nullptr;
  s.software_target = nullptr;
  s.software_blend_graph = nullptr;
}

}  // namespace tervalo
