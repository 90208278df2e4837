// shutdown.cpp -- the end sequence and the window's destruction; each step skips what is not running.
#include <unistd.h>

#include "engine/core/frame_events.h"
#include "engine/graphics/layered_image.h"
#include "engine/core/log.h"
#include "engine/core/main_window.h"
#include "engine/core/menu_items.h"
#include "engine/font/screen_log.h"
#include "engine/core/startup.h"
#include "engine/core/system_state.h"
#include "engine/core/tracked_memory.h"
#include "engine/core/window_helpers.h"
#include "engine/core/window_mode.h"
#include "engine/file/arc_file.h"
#include "engine/graphics/graphics_system.h"
#include "engine/graphics/window_events.h"
#include "engine/graphics/models/model_tables.h"
#include "engine/image/memimg.h"
#include "engine/sound/music.h"
#include "engine/sound/sound_system.h"
#include "engine/input/input_system.h"
#include "engine/input/text_entry.h"
#include "platform/ime/ime.h"
#include "engine/network/network.h"
#include "platform/kernel/text_encoding.h"
#include "platform/kernel/timer_period.h"
#include "platform/window/cursor.h"
#include "platform/window/display.h"

namespace tervalo {
namespace {

using namespace platform;

// The file layer made it current again through the table's SetDirProc, at its full length.
void RestoreStartDirectory() { RestoreFullStartDirectory(); }

// The system-key lock, the region, the menu and the tool bar go with the window, each only when present.
void ReleaseWindowExtras(HWND window) {
  WindowRunState& run = g_SystemState.run;
  SystemSettings& settings = g_SystemState.settings;
  if (run.system_keys_locked != 0) {
    LockSystemKeys(window, 0);
    run.system_keys_locked = 0;
  }
  if (settings.window_region != nullptr) {
    DeleteRgn(settings.window_region);
    settings.window_region = nullptr;
  }
  if (settings.menu != nullptr) {
    SetMenuBarVisible(0);
    SetMenu(window, nullptr);
    DestroyMenu(settings.menu);
    settings.menu = nullptr;
    ClearMenuLists();
  }
  if (run.tool_bar != 0) {
    ClearToolBarButtons();
    DestroyWindow(run.tool_bar_window);
    run.tool_bar_window = nullptr;
    run.tool_bar = 0;
    ApplyWindowClientSize();
  }
}

}  // namespace

int DestroyMainWindow() {
  HWND window = g_SystemState.main_window;
  WindowRunState& run = g_SystemState.run;
  const SystemSettings& settings = g_SystemState.settings;
  if (window == nullptr) return 0;
  SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, 1, nullptr, 0);
  if (settings.no_own_window != 0) {
    run.quit = 1;
  } else {
    WINNLSEnableIME(window, 1);
    run.cursor_wanted = 1;
    if (run.cursor_shown == 0) {
      while (ShowCursor(1) < 0) {
      }
      PostMessageA(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window), 0);
      run.cursor_shown = 1;
    }
    ReleaseWindowExtras(window);
    if (settings.user_window != 0) {
      run.quit = 1;
    } else {
      // A close a step held for the game's next frame has no frame to come: the end posts its own in its place.
      if (run.closing == 0 || g_SystemState.close_deferred != 0) {
        run.closing = 1;
        g_SystemState.close_deferred = 0;
        PostMessageA(window, WM_CLOSE, 0, 0);
      }
      while (IsWindow(window) != 0 && ProcessFrameEventsInner() == 0 && run.destroyed == 0) {
      }
      // A pump that had already seen WM_QUIT drops the WM_CLOSE; the window must not outlive the engine.
      if (IsWindow(window) != 0) DestroyWindow(window);
      UnregisterClassA(g_SystemState.class_name);
      // What is left (the WM_QUIT of the destruction) belongs to this run; a later start-up must not read it.
      MSG left{};
      while (PeekMessageA(&left, nullptr, PM_REMOVE) != 0) {
      }
    }
    DeleteAllTextEntryHandles();
    // graphics: freeing a stored inactive image and releasing its graphic are connected here.
    ClearDroppedFiles();
  }
  TIMECAPS caps{};
  timeGetDevCaps(&caps);
  timeEndPeriod(caps.period_min);
  DeleteLayeredWindowImage();
  g_SystemState.main_window = nullptr;
  return 0;
}

int ShutDownEngineInner() {
  WindowRunState& run = g_SystemState.run;
  run.ending = 1;
  // Messages the end's pumps handle (activations, toggles, a game's callbacks) restart nothing from here on.
  g_SystemState.end_running = 1;
  EndScreenLog();
  ShutDownNetWork();
  DeleteCurrentMusic();
  EndModelSystem();
  EndGraphicsSystem();
  EndInputSystem();
  EndSoundSystem();
  DestroyMainWindow();
  if (g_SystemState.com_initialised != 0) {
    WriteLogText("ＣＯＭを終了... 完了\n");
    g_SystemState.com_initialised = 0;
  }
  TerminateSoftImages();
  run.initialised = 0;
  if (g_SystemState.settings.no_own_window == 0) {
    // Without a window the pump returns at once and nothing could set the flags: do not wait then.
    while (g_SystemState.main_window != nullptr && ProcessFrameEventsInner() == 0 && run.quit == 0 &&
           run.destroyed == 0) {
    }
  }
  RestoreStartDirectory();
  ReleaseUnusedArchives();
  DumpTrackedMemory();
  // What was put off for a later frame has none to come.
  g_SystemState.end_running = 0;
  g_SystemState.sequence_depth = 0;
  g_SystemState.window_mode_deferred = 0;
  g_SystemState.close_deferred = 0;
  ClearDeferredGraphicsSteps();
  return 0;
}

}  // namespace tervalo
