// frame_events.cpp -- drains the message queue in bounded passes, idles while inactive, runs the per-frame steps.
#include "engine/core/frame_events.h"

#include "engine/core/system_state.h"
#include "engine/core/window_mode.h"
#include "engine/graphics/window_events.h"
#include "engine/input/input_system.h"
#include "engine/input/joypad_vibration.h"
#include "engine/input/text_entry.h"
#include "engine/movie/movie.h"
#include "engine/sound/music.h"
#include "engine/network/network.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/thread.h"
#include "platform/window/cursor.h"

namespace tervalo {
namespace {

using namespace platform;

bool RunsFreely() {
  const WindowRunState& run = g_SystemState.run;
  return run.active != 0 || g_SystemState.settings.run_always != 0;
}

void ClipCursorToClient() {
  WindowRunState& run = g_SystemState.run;
  if (g_SystemState.settings.clip_cursor == 0 || run.active == 0 || g_SystemState.window_mode == 0 ||
      run.cursor_clipped != 0)
    return;
  POINT point{};
  GetCursorPos(&point);
  const RECT& client = run.client_rect;
  if (client.left < point.x && point.x <= client.right && client.top < point.y && point.y <= client.bottom) {
    ClipCursor(&client);
    run.cursor_clipped = 1;
  }
}

// Handles the main window's messages; returns when a pass is done (active), or when the window is active again,
// quits, closes or the engine ends (inactive).
void PumpMessages() {
  WindowRunState& run = g_SystemState.run;
  const bool window_thread = GetCurrentThreadId() == run.window_thread;
  // A toggle is a change of its own: never made inside a start, an end, a recovery or another change
  // (their pumps run here too). During the end it is dropped; otherwise it waits for an outermost pump.
  if (run.ending != 0) run.toggle_request = 0;
  if (run.toggle_request != 0 && g_SystemState.settings.toggle_allowed != 0 && window_thread &&
      !InEngineSequence()) {
    run.toggle_request = 0;
    ChangeWindowMode(g_SystemState.window_mode != 0 ? 0 : 1);
    if (g_SystemState.settings.window_mode_changed != nullptr)
      g_SystemState.settings.window_mode_changed(g_SystemState.settings.window_mode_changed_data);
  }
  int counter = 0;
  bool pass_done = false;
  for (;;) {
    // Ending counts as closing, so a shutdown while the window is inactive does not stall here.
    bool may_leave = run.closing != 0 || run.ending != 0 || RunsFreely();
    if (may_leave && (pass_done || run.quit != 0)) return;
    pass_done = true;
    if (!RunsFreely()) platform::Sleep(1);
    MSG message{};
    while (PeekMessageA(&message, nullptr, PM_REMOVE) != 0) {
      // A dialog window and extra windows would be served here too; this system has none.
      if (message.message == WM_ACTIVATEAPP && g_SystemState.window_mode != 0)
        run.active = LowWord(message.wParam) != 0 ? 1 : 0;
      if (run.quit != 0) return;  // the message is dropped
      if (message.message == WM_QUIT) run.quit = 1;
      TranslateMessage(&message);
      DispatchMessageA(&message);
      if (++counter == FRAME_MESSAGE_LIMIT) {
        counter = 0;
        pass_done = true;
        break;
      }
      pass_done = false;
    }
    if (!RunsFreely()) {
      PumpNetWorkMessages(1);
      RepositionMovieOverlays();
      platform::Sleep(1);
    }
    if (run.quit != 0 || !window_thread) return;
  }
}

// What a message asked for while an engine step ran: a close, a screen-mode switch, a recovery, a window-mode
// change. Only the game's own frame makes them: the caller of a pump nested in a draw, a load or a query holds
// what a switch or a close would end.
void RunDeferredSteps() {
  SystemState& state = g_SystemState;
  if (state.close_deferred != 0) {
    state.close_deferred = 0;
    SendMessageA(state.main_window, WM_CLOSE, 0, 0);
  }
  if (state.run.quit != 0 || state.run.destroyed != 0) return;
  RunDeferredGraphicsSteps();
  RunDeferredWindowModeChange();
}

// Set while this thread's text-entry step runs, so a pass nested in it returns at once. Each thread guards its
// own step: another thread's step neither stops this thread's passes nor lets a pass nested here through.
thread_local int t_pump_guard = 0;

int FramePass(bool games_frame) {
  const WindowRunState& run = g_SystemState.run;
  const SystemSettings& settings = g_SystemState.settings;
  if (t_pump_guard != 0) return 0;
  ClipCursorToClient();
  if (settings.no_own_window == 0) {
    if (g_SystemState.main_window == nullptr) return run.quit != 0 ? -1 : 0;
    if (settings.user_window == 0) {
      PumpMessages();
      if (games_frame && !InEngineSequence() && GetCurrentThreadId() == run.window_thread) RunDeferredSteps();
      if (GetCurrentThreadId() == run.window_thread && settings.menu_always_shown == 0) UpdateMenuAutoDisplay();
    }
  }
  PollMusicSegments();
  PollKeyboard();
  TickJoypadVibration();
  PumpNetWorkMessages(1);
  t_pump_guard = 1;
  ProcessTextEntryFrame();
  t_pump_guard = 0;
  return run.quit != 0 ? -1 : 0;
}

// Per-frame passes this thread is running: the game's frame and the pumps nested in its draws, loads and engine
// steps. Each thread counts its own, so a thread waiting in a pass (a sound played in wait mode) never makes the
// window thread's own frame look nested.
thread_local int t_pump_depth = 0;

int CountedFramePass(bool games_frame) {
  ++t_pump_depth;
  int result = FramePass(games_frame);
  --t_pump_depth;
  return result;
}

}  // namespace

int& PumpGuardOfThisThread() { return t_pump_guard; }

int ProcessFrameEventsInner() { return CountedFramePass(false); }

int ProcessGameFrameEvents() { return CountedFramePass(t_pump_depth == 0); }

void WaitWhileInactive() {
  const WindowRunState& run = g_SystemState.run;
  const SystemSettings& settings = g_SystemState.settings;
  if (run.painting != 0 || run.active != 0 || settings.user_window != 0 || settings.no_own_window != 0) return;
  // Without a window no activation can come; while the engine ends none is awaited.
  if (g_SystemState.main_window == nullptr || run.ending != 0) return;
  if (g_SystemState.window_mode == 1) {
    if (settings.run_always != 0) return;
  } else if (g_SystemState.window_mode != 0) {
    return;
  }
  while (ProcessFrameEventsInner() == 0 && run.active == 0 && run.ending == 0 &&
         g_SystemState.main_window != nullptr) {
  }
}

int RedrawInactiveImage(intptr_t) {
  if (g_SystemState.run.ending != 0) return 0;
  // graphics: drawing the stored inactive image is connected here; none is ever stored in this system.
  return -1;
}

}  // namespace tervalo
