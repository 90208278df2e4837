// startup.cpp -- the start-up sequence: log, system report, window, then the subsystems in their fixed order.
#include "engine/core/startup.h"
#include "engine/core/startup_steps.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "engine/font/font_graphics_hooks.h"
#include "engine/graphics/device/device_restore.h"
#include "engine/graphics/display_modes.h"
#include "engine/graphics/draw_target.h"
#include "engine/graphics/graphics_state.h"
#include "engine/graphics/graphics_system.h"
#include "engine/graphics/models/model_tables.h"
#include "engine/graphics/renderer_choice.h"
#include "engine/graphics/screen_info.h"
#include "engine/movie/movie_graphic.h"
#include "engine/sound/sound_system.h"
#include "engine/core/log_state.h"
#include "engine/core/main_window.h"
#include "engine/font/screen_log.h"
#include "engine/core/system_report.h"
#include "engine/core/system_state.h"
#include "engine/core/user_message.h"
#include "engine/core/window_mode.h"
#include "engine/file/arc_file.h"
#include "engine/input/input_system.h"
#include "engine/input/text_entry.h"
#include "engine/movie/yuv_tables.h"
#include "platform/font/gdi_font.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/text_encoding.h"
#include "platform/window/display.h"
#include "platform/window/window.h"

namespace tervalo {
namespace {

using namespace platform;

// The file layer keeps the start directory at any length; one too long for the fixed field is
// named "." here, which is the same folder while the engine runs, so the log still has its folder.
void ReadStartDirectory(char* buffer, size_t size) {
  const char* start = ReadFullStartDirectory();
  std::snprintf(buffer, size, "%s", start[0] != '\0' && std::strlen(start) < size ? start : ".");
}

// Full screen at a size the display does not offer falls back to a window; 320 x 240 is emulated at 640 x 480.
void CheckFullScreenSize() {
  int width = 0, height = 0;
  GetScreenSizeOrDefault(&width, &height);
  bool offered = false;
  for (int i = 0, count = CountDisplayModes(); i < count && !offered; ++i) {
    DisplayModeEntry mode{};
    GetDisplayModeEntry(&mode, i);
    offered = mode.width == width && mode.height == height;
  }
  bool small = width == 320 && height == 240;
  if (!offered && !(small && g_GraphicsState.software_only == 0)) ChangeWindowMode(1);
  if (small && g_SystemState.window_mode == 0) {
    g_GraphicsState.emulate_320x240 = 1;
    g_GraphicsState.screen_width = 640;
    g_GraphicsState.screen_height = 480;
  }
}

}  // namespace

int StartUpEngineInner() {
  WindowRunState& run = g_SystemState.run;
  const SystemSettings& settings = g_SystemState.settings;
  if (run.initialised != 0) return 0;
  MarkStartupStep("before start-up");
  BeginTimeStampMeasure();
  g_SystemState.starting = 1;
  if (g_SystemState.window_mode == 0) CheckFullScreenSize();
  BuildYuvConversionTables();
  MarkStartupStep("yuv tables");
  // Another process running this program keeps its Log.txt in this folder: refuse before touching it.
  if (settings.allow_second_instance == 0 && settings.no_own_window == 0) {
    ChooseMainWindowClassName();
    if (OtherInstanceRunning(g_SystemState.class_name)) {
      SayOnStderr("another instance of \"%s\" is already running; this one does not start",
                  EngineTextToUtf8(g_SystemState.title[0] != '\0' ? g_SystemState.title : g_SystemState.class_name).c_str());
      run.quit = 1;
      g_SystemState.starting = 0;
      return -1;
    }
  }
  MarkStartupStep("instance check");
  ReleaseUnusedArchives();
  InstallFileFunctionTable(nullptr);
  ReadStartDirectory(g_SystemState.start_directory, sizeof g_SystemState.start_directory);
  SetLogFolder(g_SystemState.start_directory);
  CreateLogFile();
  MarkStartupStep("log file");
  // No window nobody can see: without a display the engine stops here, saying why.
  std::string no_display;
  if (!OpenDisplay(&no_display)) {
    WriteLogFormat("no display: %s", no_display.c_str());
    SayOnStderr("no display: %s", no_display.c_str());
    g_SystemState.starting = 0;
    return -1;
  }

  MarkStartupStep("display (SDL2 opened, its video started)");
  int desktop_bits = GetDesktopColorBits();
  if ((desktop_bits == 24 && g_SystemState.window_mode == 1) || GetScreenColorBits() == 24) {
    WriteLogText("Tervaloは２４ビットカラーモードに対応していません\n");
    g_SystemState.starting = 0;
    return -1;
  }
  int64_t frequency = 0;
  QueryPerformanceFrequency(&frequency);
  run.performance_frequency = frequency;
  run.performance_counter = frequency != 0 ? 1 : 0;
  LogSystemInformation();
  MarkStartupStep("system report");
  // The file and memory StreamOps sets are constant tables, filled at load.
  // Desktop composition has no switch to look up on Linux; SetDesktopComposition only records the state.
  InstallGraphReloadCallback(nullptr);
  if (g_SystemState.com_initialised == 0) {
    // There is no COM on Linux; the engine keeps its bookkeeping and log lines.
    WriteLogText("ＣＯＭの初期化... ");
    WriteLogText("成功しました\n");
    g_SystemState.com_initialised = 1;
  }

  // The window is made for OpenGL only when the hardware renderer is wanted, so the choice comes first.
  ChooseRenderer();
  bool failed = CreateMainWindow() == -1;
  MarkStartupStep("window");
  // fontconfig's configuration loads on its own thread while input, sound, graphics and the game's first
  // frame start, ready for the first text drawn. Begun before the window, the thread would make every page-table
  // change of the display's and the window's start (SDL2's libraries, the window's surface) reach another processor.
  if (!failed && settings.skip_graphics == 0) WarmUpFontMatching();
  if (!failed && settings.skip_input == 0) {
    failed = StartInputSystem() == -1;
  }
  MarkStartupStep("input");
  if (!failed && settings.skip_sound == 0) {
    StartSoundSystem();  // a failure is ignored: the engine runs without sound
  }
  MarkStartupStep("sound");
  if (!failed && settings.skip_graphics == 0) {
    // Fonts and movies tell graphics what they do on its events before it starts.
    RegisterFontGraphicsHooks();
    RegisterMovieGraphicsHooks();
    failed = StartGraphicsSystem() < 0;
  }
  MarkStartupStep("font and movie records (faces wait for first use)");
  if (failed) {
    ShutDownEngineInner();
    g_SystemState.starting = 0;
    return -1;
  }
  StartTextEntrySystem(PackScreenColor);
  g_SystemState.run.initialised = 1;
  if (g_SystemState.window_mode == 0 && settings.user_window == 0 && settings.no_own_window == 0)
    ForceForegroundWindow(g_SystemState.main_window, 1);
  InitScreenLog();
  SelectDrawTarget(DRAW_TARGET_BACK);
  SelectDrawTarget(DRAW_TARGET_FRONT);
  if (settings.skip_graphics == 0) {
    StartModelSystem();
  }
  MarkStartupStep("text entry, screen log, models");
  g_SystemState.starting = 0;
  // A close handled while the start ran (close_deferred) waits for the game's first frame.
  return 0;
}

}  // namespace tervalo
