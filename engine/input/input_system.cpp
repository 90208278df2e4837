// input_system.cpp -- input start-up (DirectInput, or the Windows joystick interface), end and reacquiring.
#include <cstring>

#include "engine/core/log.h"
#include "engine/core/frame_events.h"
#include "engine/core/startup.h"
#include "engine/core/system_state.h"
#include "engine/input/input.h"
#include "engine/input/input_system.h"
#include "engine/input/input_state.h"
#include "platform/input/windows_input.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/thread.h"
#include "platform/window/window.h"

namespace tervalo {

InputState g_InputState;

namespace {

using platform::DirectInput;
using platform::DirectInputDevice;

// Set for the length of a start, which runs frame processing; a start asked for meanwhile returns
// 0 at once.
int g_start_in_progress = 0;

// Devices are set up at the background level; ReacquireInputDevices moves joypads to the
// foreground level while the window is active.
constexpr uint32_t kBackgroundLevel = platform::DISCL_NONEXCLUSIVE | platform::DISCL_BACKGROUND;  // 10
constexpr uint32_t kForegroundLevel = platform::DISCL_EXCLUSIVE | platform::DISCL_FOREGROUND;     // 5

// Each start begins from a cleared state: everything back to 0 but two settings made before it (DirectInput not
// tried, the keyboard device kept on newer systems) and the joypad key table, written once, at the first start.
void ClearInputState() {
  InputState& state = g_InputState;
  int keep_keyboard = state.keep_direct_input_keyboard;
  int no_direct_input = state.no_direct_input;
  int key_table_made = state.key_table_made;
  // Static storage holds the 8 KiB table across the memset.
  static int kept_table[MAX_JOYPADS][JOY_STATE_BITS][JOY_KEYS_PER_BIT];
  std::memcpy(kept_table, state.JoypadKeyTable, sizeof(kept_table));
  std::memset(&state, 0, sizeof(state));
  state.keep_direct_input_keyboard = keep_keyboard;
  state.key_table_made = key_table_made;
  std::memcpy(state.JoypadKeyTable, kept_table, sizeof(kept_table));
  // The no-DirectInput setting becomes this start's direct_input_not_used, so TryDirectInput is
  // skipped.
  state.direct_input_not_used = no_direct_input;
}

// Tries one DirectInput version: the object, initialised, or null.
DirectInput* CreateInitializedDirectInput(int version) {
  DirectInput* object = nullptr;
  int result = platform::CreateDirectInput(version, &object);
  // Only negative results count as failure; version 7's failure also logs the error code.
  if (result < 0) {
    if (version == 7) {
      WriteLogText("取得に失敗。\n");
      WriteLogFormat("エラーコード 0x%x\n", static_cast<unsigned>(result));
    } else {
      WriteLogFormat("取得に失敗。");
    }
    return nullptr;
  }
  WriteLogText("成功\n");
  WriteLogFormat("引き続き初期化処理... ");
  uint32_t code = version == 7 ? platform::DIRECTINPUT_VERSION_7 : platform::DIRECTINPUT_VERSION_8;
  // An object that fails to initialise is released before null is returned.
  if (object->Initialize(nullptr, code) < 0) {
    WriteLogFormat("初期化に失敗。");
    object->Release();
    return nullptr;
  }
  WriteLogText("初期化成功\n");
  return object;
}

bool TryDirectInput() {
  InputState& state = g_InputState;
  WriteLogText("DirectInput関係初期化処理\n");
  IncreaseLogIndent();
  WriteLogFormat("DirectInput7 の取得中... ");
  // Version 7 is tried first and version 8 only when it fails; direct_input_8 then makes
  // CreateInputDevice use CreateDevice.
  DirectInput* object = CreateInitializedDirectInput(7);
  if (object == nullptr) {
    WriteLogFormat("DirectInput8 の取得を試みます...");
    object = CreateInitializedDirectInput(8);
    if (object != nullptr) state.direct_input_8 = 1;
  }
  if (object == nullptr) {
    WriteLogText("DirectInput を使用しません。\n");
    // The log indent is closed here on failure; on success it stays open until
    // StartDirectInputDevices closes it.
    DecreaseLogIndent();
    state.direct_input_not_used = 1;
    return false;
  }
  state.direct_input = object;
  return true;
}

// Releases what start-up made and ends the process.
int FailFatally(const char* message) {
  // Its callers run only after TryDirectInput succeeded, so direct_input is set; the -1 only fits
  // their return type, since ExitWithFatalError leaves the process.
  InputState& state = g_InputState;
  ReleaseJoypads();
  if (state.keyboard_device != nullptr) state.keyboard_device->Release();
  if (state.mouse_device != nullptr) state.mouse_device->Release();
  platform::CloseDeviceEvent(state.keyboard_event);
  state.direct_input->Release();
  state.keyboard_device = state.mouse_device = nullptr;
  state.keyboard_event = nullptr;
  state.direct_input = nullptr;
  g_start_in_progress = 0;
  ExitWithFatalError(message);
  return -1;
}

// The fatal messages of a system device's three set-up steps.
struct DeviceFailures {
  const char* not_created;
  const char* no_data_format;
  const char* no_cooperative_level;
};

// Creates a system device into `slot` (where FailFatally finds it to release) with its data format and the
// background level. 0, or -1 after a fatal failure.
int OpenSystemDevice(const platform::DeviceGuid& guid, const platform::DIDATAFORMAT* format,
                     const DeviceFailures& failures, DirectInputDevice** slot) {
  *slot = CreateInputDevice(guid);
  // The device is written to slot before each check, so FailFatally also releases a half set-up
  // device.
  if (*slot == nullptr) return FailFatally(failures.not_created);
  if ((*slot)->SetDataFormat(format) < 0) return FailFatally(failures.no_data_format);
  if ((*slot)->SetCooperativeLevel(GetMainHwnd(), kBackgroundLevel) < 0) {
    return FailFatally(failures.no_cooperative_level);
  }
  return 0;
}

// Opens the mouse and (unless the keyboard is read the Windows way) the keyboard device, with its event.
// 0, or -1 when the keyboard event cannot be attached.
int StartDirectInputDevices() {
  InputState& state = g_InputState;
  WriteLogFormat("マウスデバイスの初期化... ");
  const DeviceFailures mouse = {"マウスデバイスの取得に失敗しました", "マウスデバイスのデータ形式の設定に失敗しました",
                                "マウスデバイスの協調レベルの設定に失敗しました"};
  if (OpenSystemDevice(platform::GUID_SysMouse, &platform::c_dfDIMouse, mouse, &state.mouse_device) != 0) return -1;
  WriteLogText("初期化成功\n");
  state.last_keyboard_poll_time = platform::timeGetTime();

  // When the keyboard is read the Windows way, no keyboard device or event is made.
  if (state.keyboard_not_direct_input == 0) {
    WriteLogFormat("キーボードデバイスの初期化... ");
    const DeviceFailures keyboard = {"キーボードデバイスの取得に失敗しました",
                                     "キーボードデバイスのデータ形式の設定に失敗しました",
                                     "キーボードデバイスの協調レベルの設定に失敗しました"};
    if (OpenSystemDevice(platform::GUID_SysKeyboard, &platform::c_dfDIKeyboard, keyboard, &state.keyboard_device) !=
        0) {
      return -1;
    }
    // Asks for a buffer of 100 events; failure to set it is only logged.
    platform::DIPROPDWORD buffer_size{{sizeof(platform::DIPROPDWORD), sizeof(platform::DIPROPHEADER), 0,
                                       platform::DIPH_DEVICE},
                                      100};
    if (state.keyboard_device->SetProperty(platform::DIPROP_BUFFERSIZE, &buffer_size.diph) < 0) {
      WriteLogText("キーボードのプロパティ設定に失敗しました\n");
    }
    platform::DeviceEvent* event = platform::CreateDeviceEvent();
    int result = state.keyboard_device->SetEventNotification(event);
    // DI_POLLEDDEVICE is accepted as well as DI_OK.
    if (result != platform::DI_OK && result != platform::DI_POLLEDDEVICE) {
      WriteLogText("キーボードイベントのセットアップが失敗しました\n");
      DecreaseLogIndent();
      platform::CloseDeviceEvent(event);
      // This failure is not fatal: the event is closed, the in-progress flag cleared and -1
      // returned, which StartInputSystem passes on.
      g_start_in_progress = 0;
      return -1;
    }
    state.keyboard_event = event;
    // Acquire gets a second try before the failure ends the process.
    if (state.keyboard_device->Acquire() < 0 && state.keyboard_device->Acquire() < 0) {
      return FailFatally("キーボードデバイスの取得に失敗しました");
    }
    WriteLogText("初期化成功\n");
    state.last_keyboard_poll_time = platform::timeGetTime();
  }
  DecreaseLogIndent();
  WriteLogText("DirectInput 関連の初期化は正常に終了しました\n");
  return 0;
}

void StartWindowsJoystickMode() {
  InputState& state = g_InputState;
  IncreaseLogIndent();
  int found = 0;
  // Ids are probed from 0 and the loop stops at the first one that does not answer.
  for (uint32_t id = 0; id < MAX_JOYPADS; ++id) {
    platform::JOYCAPSA caps;
    std::memset(&caps, 0, sizeof(caps));
    if (platform::joyGetDevCapsA(id, &caps, sizeof(caps)) != platform::JOYERR_NOERROR) break;
    uint32_t both = platform::JOYCAPS_HASZ | platform::JOYCAPS_HASR;
    // has_z_and_r is 1 only when both Z and R are reported.
    state.joypads[id].has_z_and_r = (caps.wCaps & both) == both ? 1 : 0;
    ++found;
  }
  WriteLogFormat("パッドの数は %d 個です\n", found);
  DecreaseLogIndent();
  state.direct_input = WindowsJoystickMode();
  WriteLogText("入力関連の初期化をしました\n");
  // pad_count is set to 16 whatever was found, so later loops over pads visit every record.
  state.pad_count = MAX_JOYPADS;
}

}  // namespace

DirectInputDevice* CreateInputDevice(const platform::DeviceGuid& guid) {
  DirectInputDevice* device = nullptr;
  InputState& state = g_InputState;
  // A version 8 object creates devices with CreateDevice, a version 7 one with CreateDeviceEx; a
  // negative result gives null.
  int result = state.direct_input_8 ? state.direct_input->CreateDevice(guid, &device)
                                    : state.direct_input->CreateDeviceEx(guid, &device);
  return result < 0 ? nullptr : device;
}

bool IsInputThread() {
  int window_thread = g_SystemState.run.window_thread;
  // 0 means there is no window thread yet, which lets any thread through.
  return window_thread == 0 || window_thread == platform::GetCurrentThreadId();
}

int StartInputSystem() {
  InputState& state = g_InputState;
  // Already started (DirectInput or Windows joystick mode) or starting: nothing to do.
  if (state.direct_input != nullptr || g_start_in_progress) return 0;
  g_start_in_progress = 1;
  ClearInputState();

  // Short-circuits so TryDirectInput is not called when DirectInput is set not to be used.
  bool direct_input = state.direct_input_not_used == 0 && TryDirectInput();
  if (direct_input) {
    // The window is brought to the top and one round of frame processing runs before the pads are
    // enumerated.
    if (GetMainHwnd() != nullptr) platform::BringWindowToTop(GetMainHwnd());
    ProcessFrameEventsInner();
    EnumerateJoypads();
    // Each failure path inside clears the in-progress flag itself.
    if (StartDirectInputDevices() < 0) return -1;
  } else {
    StartWindowsJoystickMode();
  }
  // The default key table is written only at the first start; ClearInputState keeps it for later
  // ones.
  if (state.key_table_made == 0) {
    WriteDefaultJoypadKeyTable();
    state.key_table_made = 1;
  }
  g_start_in_progress = 0;
  return 0;
}

int StartInputForQuery() {
  // While the window closes or the engine ends, a query does not start input.
  if (IsWindowClosing() || IsEngineEnding()) return 0;
  return StartInputSystem();
}

int EndInputSystem() {
  InputState& state = g_InputState;
  if (state.direct_input == nullptr) return 0;
  // Windows joystick mode has no objects to release.
  if (state.direct_input == WindowsJoystickMode()) {
    WriteLogText("入力関連の終了処理... 完了\n");
  } else {
    WriteLogText("DirectInput 関連の終了処理... 完了\n");
    ReleaseJoypads();
    // Devices are unacquired before they are released.
    if (state.keyboard_device != nullptr) {
      state.keyboard_device->Unacquire();
      state.keyboard_device->Release();
      state.keyboard_device = nullptr;
    }
    platform::CloseDeviceEvent(state.keyboard_event);
    state.keyboard_event = nullptr;
    if (state.mouse_device != nullptr) {
      state.mouse_device->Unacquire();
      state.mouse_device->Release();
      state.mouse_device = nullptr;
    }
    state.direct_input->Release();
  }
  state.direct_input = nullptr;
  return 0;
}

int ReacquireInputDevices() {
  InputState& state = g_InputState;
  // Only DirectInput mode has devices to reacquire.
  if (!IsDirectInputMode()) return 0;
  uint32_t level = IsWindowActive() ? kForegroundLevel : kBackgroundLevel;
  for (int pad = 0; pad < state.pad_count; ++pad) {
    DirectInputDevice* device = state.joypads[pad].device;
    if (device == nullptr) continue;
    // A device must be unacquired before its cooperative level can be changed.
    device->Unacquire();
    device->SetCooperativeLevel(GetMainHwnd(), level);
    device->Acquire();
  }
  // The keyboard keeps the background level it was created with; it is only reacquired.
  if (state.keyboard_device != nullptr) {
    state.keyboard_device->Unacquire();
    state.keyboard_device->Acquire();
  }
  return 0;
}

}  // namespace tervalo
