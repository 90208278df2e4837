// window_proc.cpp -- the main window's procedure: keeps SystemState in step with the window and feeds input.
#include <cstring>

#include "engine/core/frame_events.h"
#include "engine/core/log.h"
#include "engine/core/main_window.h"
#include "engine/core/menu_items.h"
#include "engine/core/system_state.h"
#include "engine/core/tracked_memory.h"
#include "engine/core/window_helpers.h"
#include "engine/core/window_mode.h"
#include "engine/graphics/draw_target.h"
#include "engine/graphics/graphics_state.h"
#include "engine/graphics/present.h"
#include "engine/graphics/screen_info.h"
#include "engine/graphics/window_events.h"
#include "engine/input/input_system.h"
#include "engine/input/joypad_vibration.h"
#include "engine/input/text_entry.h"
#include "engine/movie/movie.h"
#include "engine/network/network.h"
#include "engine/sound/music.h"
#include "platform/window/cursor.h"
#include "platform/window/display.h"
#include "platform/window/drop_files.h"
#include "platform/gdi/brush.h"
#include "platform/window/menu.h"
#include "platform/window/region.h"

namespace tervalo {
namespace {

using namespace platform;

// True when the engine made the window itself (user_window is zero); close, destroy and sizing are
// handled only for such a window.
bool OwnWindow() { return g_SystemState.settings.user_window == 0; }

// Keeps run.window_rect current in screen coordinates; WM_MOVING copies it back in full screen to
// hold the window in place.
void RefreshWindowRect(HWND window) { GetWindowRect(window, &g_SystemState.run.window_rect); }

// The closing flag lets losing focus and a display change both ask for a close while WM_CLOSE is
// posted at most once; nothing here clears the flag.
void PostCloseOnce(HWND window) {
  if (g_SystemState.run.closing != 0) return;
  g_SystemState.run.closing = 1;
  PostMessageA(window, WM_CLOSE, 0, 0);
}

// The byte WM_CHAR queues for text entry, or -1 for a control code that is dropped. Line feed becomes CR.
int QueuedCharCode(WPARAM wParam) {
  // Only the low byte is used, so wParam 0x141 queues 65 like 0x41; 10 returns 13, 2 returns -1,
  // and the listed control codes pass through unchanged.
  int code = static_cast<int>(wParam & 0xFF);
  if (code == 10) return 13;
  if (code >= 32) return code;
  switch (code) {
    case 1: case 3: case 8: case 9: case 13: case 16: case 22: case 24: case 27: return code;
    default: return -1;
  }
}

// ShowCursor(0) lowers the display count and returns the new count, so looping until it goes
// negative hides the cursor however many times it was shown before.
void HideCursorIfNotShown() {
  if (g_SystemState.run.cursor_shown != 0) return;
  SetCursor(0);
  while (ShowCursor(0) >= 0) {
  }
}

// Both window activation messages end here; wParam's low word is the new state, its high word "minimised".
void HandleActivation(HWND window, WPARAM wParam) {
  WindowRunState& run = g_SystemState.run;
  const SystemSettings& settings = g_SystemState.settings;
  // The active flag is stored before the creation check, so it is right once creation ends even
  // though nothing else runs during it.
  run.active = LowWord(wParam) != 0 ? 1 : 0;
  if (run.creating != 0) return;
  // The end's pumps still see activations: the game hears of them, but nothing is restarted or reacquired.
  if (IsEngineEnding()) {
    if (run.activation_callback != nullptr) run.activation_callback(run.active, run.activation_callback_data);
    return;
  }
  if (run.active != 0) {
    NoteWindowActivatedForTextEntry();
    // Full screen after the first frame: the device is recovered unless the high word says the
    // window is minimised, and the lost mark is cleared.
    if (g_SystemState.window_mode == 0 && run.initialised != 0) {
      if (HighWord(static_cast<uintptr_t>(wParam)) == 0) RecoverGraphicsDevice();
      run.full_screen_lost = 0;
      ResumeAllMovies();
    } else {
      // Windowed, or not yet initialised: the screen is shown again, and movies resume here only
      // when run_always is off.
      ReshowScreenAfterActivation();
      if (settings.run_always == 0) {
        ResumeAllMovies();
      }
    }
    ReacquireInputDevices();
  } else {
    bool finished = false;
    if (g_SystemState.window_mode == 0) {
      // Losing focus in full screen puts the display back to its registry mode and minimises the
      // window, but only when this version test or the not-rendering test passes.
      if (g_SystemState.info.os_version_code >= 264 || !IsDeviceRendering()) {
        ChangeDisplaySettingsA(nullptr);
        ShowWindow(window, SW_MINIMIZE);
      }
    }
    // With the display object made, a full-screen window that loses focus loses its screen;
    // without a reload callback the engine's own window is closed, otherwise full_screen_lost
    // marks it for recovery on reactivation.
    if (g_SystemState.window_mode == 0 && IsDisplayObjectMade()) {
      if (g_SystemState.composition_off != 0) SetDesktopComposition(1);
      if (HasGraphReloadCallback() == 0 && settings.user_window == 0) {
        WriteLogText("復元関数が登録されていないため終了します\n");
        PostCloseOnce(window);
        finished = true;
      } else {
        SuspendAllMovies();  // a second suspension is harmless: a suspended movie is stopped
        run.full_screen_lost = 1;
      }
    } else if (settings.run_always == 0) {
      SuspendAllMovies();  // a second suspension is harmless: a suspended movie is stopped
      ReacquireInputDevices();
    } else {
      ReacquireInputDevices();
    }
    // A window being closed skips the unclip, the redraw, the vibration, the callback and the key
    // lock below.
    if (finished) return;
    // The clip is released so the cursor can leave the inactive window, and cursor_clipped is
    // cleared so the clip is applied again later.
    if (settings.clip_cursor != 0) {
      ClipCursor(nullptr);
      run.cursor_clipped = 0;
    }
    RedrawInactiveImage(0);
  }
  // Reached on both activation and deactivation, unless the window is being closed.
  ApplyJoypadVibration();
  if (run.activation_callback != nullptr) run.activation_callback(run.active, run.activation_callback_data);
  // The system's own keys are kept only while the window is active.
  if (settings.system_key_lock != 0 && run.system_keys_locked != run.active) {
    LockSystemKeys(window, run.active);
    run.system_keys_locked = run.active;
  }
}

// Uses the set background colour when background_set is non-zero, and black when it is not or when
// that brush cannot be made; the brush is deleted after each fill.
void PaintBackground(intptr_t device_context, const RECT& rect) {
  const SystemSettings& settings = g_SystemState.settings;
  HBRUSH brush = nullptr;
  if (settings.background_set != 0)
    brush = CreateSolidBrush(MakeColorRef(settings.background_red, settings.background_green, settings.background_blue));
  if (brush == nullptr) brush = CreateSolidBrush(MakeColorRef(0, 0, 0));
  FillRect(device_context, &rect, brush);
  DeleteBrush(brush);
}

// BeginPaint and EndPaint run in every mode so the region is validated, but only a windowed window
// draws; painting is raised around the drawing.
void HandlePaint(HWND window) {
  PAINTSTRUCT paint{};
  intptr_t device_context = BeginPaint(window, &paint);
  if (device_context == 0) return;
  WindowRunState& run = g_SystemState.run;
  if (g_SystemState.window_mode != 0) {
    run.painting = 1;
    // An inactive, paused window (run_always off) with a stored image shows that image instead of
    // the live screen.
    if (run.active == 0 && run.inactive_image_stored != 0 && g_SystemState.settings.run_always == 0) {
      RedrawInactiveImage(device_context);
    } else if (run.initialised == 0 && g_SystemState.settings.window_region == nullptr) {
      // Before the first frame the window shows its background colour, not whatever its pixels held.
      PaintBackground(device_context, paint.paint_rect);
    } else if (GetDrawTarget() == DRAW_TARGET_BACK) {
      // The paint shows the back screen unpaced.
      int paced = GetPresentVSyncFlag();
      // Pacing is off for this present only and put back after it, so the game's own setting is
      // unchanged.
      SetPresentVSyncFlag(0);
      PresentScreenRegion(&paint.paint_rect);
      SetPresentVSyncFlag(paced);
    }
    run.painting = 0;
  }
  EndPaint(window, &paint);
}

// A full-screen device shows a menu only in its dialog-box mode, entered while the mouse is over the menu.
void ShowFullScreenMenuOverDevice(int hit) {
  // hit is the hit-test code from WM_SETCURSOR. Dialog mode is entered on menu or caption hits
  // while the counter is below five; any other non-zero hit leaves it and resets the counter.
  WindowRunState& run = g_SystemState.run;
  if (!IsDeviceRendering() || g_SystemState.window_mode != 0 || g_SystemState.settings.menu == nullptr)
    return;
  if ((hit == HTMENU || hit == HTCAPTION) && run.menu_auto_show_counter < 5) {
    SwitchMenuDialogMode(1);
    DrawMenuBar(g_SystemState.main_window);
    ++run.menu_auto_show_counter;
    SetMouseCursorVisible(-1);
  } else if (hit != 0 && run.menu_auto_show_counter > 0) {
    SwitchMenuDialogMode(0);
    run.menu_auto_show_counter = 0;
  }
}

void HandleDisplayChange(HWND window, WPARAM wParam, LPARAM lParam) {
  WindowRunState& run = g_SystemState.run;
  // Only a windowed window outside the engine's own mode change reacts; wParam holds the new bit
  // depth and lParam the new width (low word) and height (high word).
  if (g_SystemState.window_mode != 0 && run.mode_change_in_progress == 0) {
    int width = 0, height = 0, bits = 0;
    GetScreenModeInfo(&width, &height, &bits);
    int new_bits = static_cast<int>(wParam);
    int new_width = LowWord(static_cast<uintptr_t>(lParam)), new_height = HighWord(static_cast<uintptr_t>(lParam));
    // An unchanged mode returns without marking display_changed.
    if (width == new_width && height == new_height && bits == new_bits) return;
    // Closes when there is no reload callback, the new depth is 24, the depth changes to 8, or
    // either side shrinks: 1920x1080 at 32 bits going to 1280x1024 at 32 bits closes, because the
    // height fell.
    if (HasGraphReloadCallback() == 0 || new_bits == 24 || (new_bits != bits && new_bits == 8) ||
        new_width < width || new_height < height) {
      WriteLogText("復元関数が登録されていないためか画面が２４ビットカラーに変更されたため終了します\n");
      WriteLogText("またはスクリーンが小さすぎるためか色ビット数の違いが大きいためか終了します\n");
      PostCloseOnce(window);
      return;
    }
    ResumeAllMovies();
  }
  // Marked in full screen and during a mode change too, and after any accepted windowed change.
  run.display_changed = 1;
}

void HandleCommand(WPARAM wParam) {
  WindowRunState& run = g_SystemState.run;
  int id = LowWord(wParam);
  // Tool bar ids are offset by TOOL_BAR_COMMAND_BASE; an id with no matching button falls through
  // to menu handling.
  if (run.tool_bar != 0 && id >= TOOL_BAR_COMMAND_BASE) {
    int index = FindToolBarButton(id - TOOL_BAR_COMMAND_BASE);
    if (index >= 0) {
      ToolBarButton& button = run.tool_bar_buttons[index];
      // A click is recorded only for a button whose state is 0, and the command is consumed either
      // way.
      if (button.state == 0) button.clicked = 1;
      return;
    }
  }
  const SystemSettings& settings = g_SystemState.settings;
  // The callbacks are the game's own, alive through its end; a command for a menu already gone with the
  // window (or never made) is dropped.
  if (settings.menu_used == 0 || settings.menu == nullptr || run.destroyed != 0) return;
  // Both callbacks may be set: the id callback gets the whole wParam, the name callback the name
  // and the id.
  if (settings.menu_command_by_id != nullptr) settings.menu_command_by_id(wParam);
  if (settings.menu_command_by_name != nullptr) {
    // An id with no listed item (or one that can no longer be read) is named by an empty name.
    char name[MENU_NAME_SIZE] = {};
    if (LookUpMenuItemName(id, name) != 0) name[0] = '\0';
    settings.menu_command_by_name(name, id);
  }
  // The id is recorded after both callbacks have run.
  RecordSelectedCommand(id);
}

void HandleSizing(HWND window, WPARAM edge, RECT* proposed) {
  if (proposed == nullptr) return;
  RECT outer{}, client{};
  GetWindowRect(window, &outer);
  GetClientRect(window, &client);
  // The frame size is the outer size minus the client size; it turns the proposed outer rect into
  // a client size and back.
  int frame_width = (outer.right - outer.left) - (client.right - client.left);
  int frame_height = (outer.bottom - outer.top) - (client.bottom - client.top);
  int w = (proposed->right - proposed->left) - frame_width;
  int h = (proposed->bottom - proposed->top) - frame_height;
  int sw = 0, sh = 0;
  GetScreenSizeOrDefault(&sw, &sh);
  const SystemSettings& settings = g_SystemState.settings;
  // With a client size mode or a user client size, the client is only capped at the screen size
  // times the scale rates, and the aspect is left free.
  if (settings.client_size_mode != 0 || settings.user_client_set != 0) {
    double rate_x = 1.0, rate_y = 1.0;
    GetWindowScaleRates(&rate_x, &rate_y);
    int limit_w = static_cast<int>(sw * rate_x), limit_h = static_cast<int>(sh * rate_y);
    if (w > limit_w) proposed->right = proposed->left + limit_w + frame_width;
    if (h > limit_h) proposed->bottom = proposed->top + limit_h + frame_height;
    return;
  }
  // Width leads: the height follows the screen aspect, with integer division truncating, and both
  // scales take the width ratio.
  auto width_leads = [&] {
    proposed->bottom = proposed->top + w * sh / sw + frame_height;
    g_SystemState.scale_x = g_SystemState.scale_y = static_cast<double>(w) / sw;
  };
  auto height_leads = [&] {
    int w2 = h * sw / sh;
    proposed->right = proposed->left + w2 + frame_width;
    g_SystemState.scale_x = g_SystemState.scale_y = static_cast<double>(w2) / sw;
  };
  switch (edge) {
    case WMSZ_LEFT: case WMSZ_RIGHT: width_leads(); break;
    case WMSZ_TOP: case WMSZ_BOTTOM: height_leads(); break;
    case WMSZ_TOPLEFT: case WMSZ_TOPRIGHT: case WMSZ_BOTTOMLEFT: case WMSZ_BOTTOMRIGHT:
      // At a corner the larger ratio leads: with a 640x480 screen and an 800x480 client, 1.0 <
      // 1.25, so width leads, the height becomes 800*480/640 = 600 and the scale 1.25.
      if (static_cast<double>(h) / sh < static_cast<double>(w) / sw) {
        width_leads();
      } else {
        height_leads();
      }
      break;
    // Any other edge value leaves the rect unchanged and takes the scale from the width.
    default: g_SystemState.scale_x = g_SystemState.scale_y = static_cast<double>(w) / sw; break;
  }
}

void HandleDroppedFiles(WPARAM wParam) {
  auto drop = reinterpret_cast<HDROP>(wParam);
  WindowRunState& run = g_SystemState.run;
  // Index 0xFFFFFFFF asks DragQueryFileA for the number of dropped files.
  unsigned count = DragQueryFileA(drop, 0xFFFFFFFFu, nullptr, 0);
  for (unsigned i = 0; i < count && run.dropped_file_count < DROPPED_FILE_LIMIT; ++i) {
    unsigned length = DragQueryFileA(drop, i, nullptr, 0);
    // Each name gets its length plus one byte for the terminator; run.dropped_files keeps the
    // allocation. Files past DROPPED_FILE_LIMIT, or after a failed allocation, are skipped.
    auto* name = static_cast<char*>(AllocTrackedMemory(static_cast<int64_t>(length) + 1, "", 0));
    if (name == nullptr) break;
    DragQueryFileA(drop, i, name, length + 1);
    run.dropped_files[run.dropped_file_count++] = name;
  }
  // The drop handle is released whether or not every name was stored.
  DragFinish(drop);
}

}  // namespace

LRESULT MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowRunState& run = g_SystemState.run;
  const SystemSettings& settings = g_SystemState.settings;
  LRESULT user_result = 0;
  // For a user window its procedure sees every message first, and its result is returned at the
  // end unless a case below returns its own value.
  if (settings.user_window != 0 && settings.user_window_procedure != nullptr)
    user_result = settings.user_window_procedure(window, message, wParam, lParam);
  // The hook sees every message too; its result is ignored.
  if (settings.message_hook != nullptr) settings.message_hook(window, message, wParam, lParam);

  switch (message) {
    case WM_CREATE:
      if (settings.window_region != nullptr) SetWindowRgn(window, settings.window_region, 0);
      break;
    case WM_DESTROY:
      if (OwnWindow()) {
        WriteLogText("ウインドウが破棄されようとしています\n");
        // destroyed is set before the quit, so later WM_COMMANDs are dropped; quit is set even
        // when destroying does not post the quit message.
        run.destroyed = 1;
        if (settings.destroy_does_not_quit == 0) PostQuitMessage(0);
        run.quit = 1;
        WriteLogText("ソフトを終了する準備が整いました\n");
      }
      break;
    case WM_MOVE:
      RefreshWindowRect(window);
      // The placement is updated only when windowed and outside the engine's own mode change,
      // which moves the window itself.
      if (g_SystemState.window_mode != 0 && run.mode_change_in_progress == 0) UpdateClientPlacement(lParam);
      break;
    case WM_SIZE:
      RefreshWindowRect(window);
      // Maximising a windowed window becomes a toggle request instead of a resize; every other
      // size event applies the client size again.
      if (wParam == SIZE_MAXIMIZED) {
        if (settings.toggle_allowed != 0 && run.mode_change_in_progress == 0 && run.creating == 0 &&
            g_SystemState.window_mode != 0)
          run.toggle_request = 1;
      } else {
        ApplyWindowClientSize();
      }
      // The tool bar gets the same WM_SIZE so it follows the window.
      if (run.tool_bar != 0) SendMessageA(run.tool_bar_window, WM_SIZE, wParam, lParam);
      break;
    case WM_ACTIVATE:
      HandleActivation(window, wParam);
      break;
    case WM_PAINT:
      HandlePaint(window);
      break;
    case WM_CLOSE:
      if (OwnWindow()) {
        WriteLogText("ウインドウを閉じようとしています\n");
        // A start, a recovery or a mode change builds on the window: closed meanwhile, it is closed by the
        // game's next frame, once the step is done.
        if (InEngineSequence() && !IsEngineEnding()) {
          g_SystemState.close_deferred = 1;
          return 0;
        }
        // With close_does_not_destroy set the window stays unless the engine is ending; returning
        // 0 keeps the default procedure from destroying it anyway.
        if (settings.close_does_not_destroy == 0 || run.ending != 0) DestroyWindow(window);
        return 0;
      }
      break;
    case WM_ACTIVATEAPP:
      // Only the application's deactivation is handled, passed on as a zero wParam, that is,
      // inactive and not minimised.
      if (wParam == 0) HandleActivation(window, 0);
      break;
    case WM_SETCURSOR:
      // The low word of lParam is the hit-test code.
      ShowFullScreenMenuOverDevice(static_cast<int>(LowWord(static_cast<uintptr_t>(lParam))));
      HideCursorIfNotShown();
      break;
    case WM_DISPLAYCHANGE:
      HandleDisplayChange(window, wParam, lParam);
      break;
    case WM_NCHITTEST:
      if (IsDeviceRendering() && g_SystemState.window_mode == 0) {
        // With a full-screen device, a pointer in screen rows 0 to 7 hits the menu, so the menu
        // logic above can show it.
        int y = static_cast<int16_t>(HighWord(static_cast<uintptr_t>(lParam)));
        if (y >= 0 && y <= 7) return HTMENU;
      }
      break;
    case WM_KEYDOWN:
      // A key with an edit code is queued as that code; a negative code queues nothing.
      if (int code = EditCodeOfVirtualKey(static_cast<int>(wParam)); code >= 0) PushInputChar(static_cast<uint8_t>(code));
      break;
    case WM_CHAR:
      if (int code = QueuedCharCode(wParam); code >= 0) {
        PushInputChar(static_cast<uint8_t>(code));
      }
      break;
    case WM_SYSCHAR:
      // Enter as a system character, with toggling allowed, requests a toggle and returns before
      // the default procedure sees it.
      if (wParam == 13 && settings.toggle_allowed != 0) {
        run.toggle_request = 1;
        return 0;
      }
      break;
    case WM_IME_STARTCOMPOSITION:
    case WM_IME_ENDCOMPOSITION:
    case WM_IME_COMPOSITION:
    case WM_IME_SETCONTEXT:
    case WM_IME_NOTIFY:
      // IME messages return the helper's result and reach neither DefWindowProcA nor the user
      // result.
      return HandleImeMessage(window, message, wParam, lParam);
    case WM_COMMAND:
      HandleCommand(wParam);
      break;
    case WM_SYSCOMMAND:
      // With system keys locked, the key menu is swallowed; monitor power and screen saver
      // commands return 1 without default processing.
      if (wParam == SC_KEYMENU && settings.system_key_lock != 0) return 0;
      if (wParam == SC_MONITORPOWER || wParam == SC_SCREENSAVE) return 1;
      break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      // Buttons are recorded as bits: left 1, right 2, middle 4.
      RecordMouseClick(message == WM_LBUTTONDOWN ? 1 : message == WM_RBUTTONDOWN ? 2 : 4);
      HideCursorIfNotShown();
      break;
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
      HideCursorIfNotShown();
      break;
    case WM_MOUSEWHEEL:
      // Each message counts one step whatever the delta's size; a delta of 0 counts as -1.
      run.wheel_count += static_cast<int16_t>(HighWord(wParam)) > 0 ? 1 : -1;
      break;
    case WM_SIZING:
      if (g_SystemState.window_mode != 0 && OwnWindow()) HandleSizing(window, wParam, reinterpret_cast<RECT*>(lParam));
      break;
    case WM_MOVING:
      RefreshWindowRect(window);
      // In full screen the proposed rect is replaced by the current one, so the window cannot be
      // dragged.
      if (g_SystemState.window_mode == 0 && lParam != 0) *reinterpret_cast<RECT*>(lParam) = run.window_rect;
      break;
    case WM_DROPFILES:
      HandleDroppedFiles(wParam);
      break;
    case MM_MCINOTIFY:
      HandleMciNotify();
      break;
    case MSG_INPUT_FLAG_A:
      // wParam 1 sets the flag, and any other value clears it.
      if (wParam == 1) {
        SetInputFlagA();
      } else {
        ClearInputFlagA();
      }
      break;
    case MSG_INPUT_FLAG_B:
      if (wParam == 1) {
        SetInputFlagB();
      } else {
        ClearInputFlagB();
      }
      break;
    case MSG_SOCKET_EVENT:
      // The socket dispatcher's result is returned directly.
      return DispatchSocketEvent(wParam, lParam);
    default:
      break;
  }
  if (settings.user_window != 0) return user_result;
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace tervalo
