// joypad_devices.cpp -- finding the joypads through the device enumeration, setting them up, releasing them.
#include <cstdio>
#include <cstring>

#include "engine/core/log.h"
#include "engine/core/system_state.h"
#include "engine/input/input.h"
#include "engine/input/input_system.h"
#include "engine/input/input_state.h"
#include "engine/input/joypad_vibration.h"

namespace tervalo {
namespace {

using platform::DirectInputDevice;

// Exclusive, foreground access: DirectInput hands the pad to this process only while the main
// window is in the foreground.
constexpr uint32_t kForegroundLevel = platform::DISCL_EXCLUSIVE | platform::DISCL_FOREGROUND;  // 5
// The field offsets in DIJOYSTATE of the four axes SetAxisProperties sets, in the order it visits
// them. Entries 0 and 1 are the only ones whose failure drops the pad.
constexpr uint32_t kAxisOffsets[4] = {platform::DIJOFS_X, platform::DIJOFS_Y, platform::DIJOFS_Z,
                                      platform::DIJOFS_RZ};

// Sets a range or dead zone on X, Y, Z and Rz. A failure on X or Y drops the pad (with the message of
// that axis); Z and Rz may be missing.
bool SetAxisProperties(DirectInputDevice* device, int property, const char* x_message, const char* y_message) {
  for (int axis = 0; axis < 4; ++axis) {
    int result;
    // By offset: the property is aimed at one axis, named by its field offset in the joystick
    // state. dwSize starts as the header's size and is widened below to the whole property struct.
    platform::DIPROPHEADER header{0, sizeof(platform::DIPROPHEADER), kAxisOffsets[axis], platform::DIPH_BYOFFSET};
    if (property == platform::DIPROP_RANGE) {
      // The range is symmetric around 0. A centred stick then reads 0, and ReadInputDeviceState
      // can take the sign of lX and lY as the direction.
      platform::DIPROPRANGE range{header, -JOYPAD_AXIS_RANGE, JOYPAD_AXIS_RANGE};
      // DirectInput expects dwSize to cover the whole property struct, not just the header that
      // was copied in.
      range.diph.dwSize = sizeof(range);
      result = device->SetProperty(property, &range.diph);
    } else {
      platform::DIPROPDWORD dead_zone{header, JOYPAD_DEAD_ZONE};
      dead_zone.diph.dwSize = sizeof(dead_zone);
      result = device->SetProperty(property, &dead_zone.diph);
    }
    // A Z or Rz error is ignored and the loop goes on to the next axis. On an X or Y failure the
    // device is released here, so callers must only return and never touch it again.
    if (result < 0 && axis < 2) {
      device->Release();
      WriteLogText(axis == 0 ? x_message : y_message);
      return false;
    }
  }
  return true;
}

}  // namespace

// Rebuilds the pad list from nothing. Old pads are released first, then each attached game device
// is handed to JoypadEnumCallback until it asks to stop. Returns -1 outside DirectInput mode and 0
// otherwise, however many pads were kept.
int EnumerateJoypads() {
  InputState& state = g_InputState;
  if (!IsDirectInputMode()) return -1;
  ReleaseJoypads();
  WriteLogText("ジョイパッドの初期化... \n");
  // The callback fills joypads[pad_count], so the count must start at 0.
  state.pad_count = 0;
  // Version 7's DIDEVTYPE_JOYSTICK and version 8's DI8DEVCLASS_GAMECTRL are both 4.
  state.direct_input->EnumDevices(platform::DIDEVTYPE_JOYSTICK, JoypadEnumCallback, nullptr,
                                  platform::DIEDFL_ATTACHEDONLY);
  WriteLogText("ジョイパッドの初期化は正常に終了しました\n");
  return 0;
}

// Each found device is tried in slot joypads[pad_count]. The count grows only at the very end, so
// a device that fails any step leaves its slot to the next device. CONTINUE moves on to the next
// device, and STOP ends the enumeration once MAX_JOYPADS are held.
int JoypadEnumCallback(const platform::DIDEVICEINSTANCEA* instance, void* /*context*/) {
  InputState& state = g_InputState;
  if (state.pad_count >= MAX_JOYPADS) return platform::DIENUM_STOP;
  JoypadRecord& pad = state.joypads[state.pad_count];
  WriteLogText("入力装置を見つけました\n");
  DirectInputDevice* device = CreateInputDevice(instance->guidInstance);
  if (device == nullptr) {
    WriteLogText("入力装置の取得に失敗しました\n");
    return platform::DIENUM_CONTINUE;
  }
  platform::DIDEVICEINSTANCEA info;
  // DirectInput reads dwSize to learn which struct layout it was given, so dwSize is set after the
  // clear.
  std::memset(&info, 0, sizeof(info));
  info.dwSize = sizeof(info);
  device->GetDeviceInfo(&info);
  // "%s" through snprintf copies and truncates into the fixed name buffers and always
  // NUL-terminates.
  std::snprintf(pad.instance_name, sizeof(pad.instance_name), "%s", info.tszInstanceName);
  std::snprintf(pad.product_name, sizeof(pad.product_name), "%s", info.tszProductName);
  IncreaseLogIndent();
  WriteLogFormat("デバイスの登録名:%s", pad.instance_name);
  WriteLogFormat("デバイスの製品登録名:%s", pad.product_name);
  DecreaseLogIndent();

  // The joystick format makes GetDeviceState fill a DIJOYSTATE. A device that refuses it is
  // skipped.
  if (device->SetDataFormat(&platform::c_dfDIJoystick) < 0) {
    device->Release();
    WriteLogText("ジョイパッドデバイスではありませんでした、又は設定に失敗しました\n");
    return platform::DIENUM_CONTINUE;
  }
  // A failed cooperative level is only logged, and the pad is still kept.
  if (device->SetCooperativeLevel(GetMainHwnd(), kForegroundLevel) < 0) {
    WriteLogText("ジョイパッドデバイスの協調レベルの設定に失敗しました\n");
  }
  // On failure SetAxisProperties has already released the device and logged the axis.
  if (!SetAxisProperties(device, platform::DIPROP_RANGE, "ジョイパッドデバイスのＸ軸関係の設定に失敗しました\n",
                         "ジョイパッドデバイスのＹ軸関係の設定に失敗しました\n")) {
    return platform::DIENUM_CONTINUE;
  }
  if (!SetAxisProperties(device, platform::DIPROP_DEADZONE,
                         "ジョイパッドデバイスのＸ軸の無効ゾーンの設定に失敗しました\n",
                         "ジョイパッドデバイスのＹ軸の無効ゾーンの設定に失敗しました\n")) {
    return platform::DIENUM_CONTINUE;
  }
  CreateJoypadEffects(device, &pad);
  // Vibration starts stopped at full power, 10000, which is the top of StartJoypadVibration's
  // clamp.
  pad.vibration_play = 0;
  pad.vibration_power = 10000;
  pad.constant_force_running = 0;
  pad.sine_running = 0;

  platform::DeviceEvent* event = platform::CreateDeviceEvent();
  int result = device->SetEventNotification(event);
  // DI_POLLEDDEVICE is also a success. Such a device is polled rather than signalled, and
  // PollDirectInputJoypad reads it by the millisecond anyway.
  if (result != platform::DI_OK && result != platform::DI_POLLEDDEVICE) {
    WriteLogText("ジョイパッドイベントのセットアップが失敗しました\n");
    device->Release();
    platform::CloseDeviceEvent(event);
    return platform::DIENUM_CONTINUE;
  }
  // The result is not checked. A read that fails later is retried after a fresh Acquire in
  // PollDirectInputJoypad.
  device->Acquire();
  pad.device = device;
  pad.change_event = event;
  // Cleared so a query before the first poll sees no direction and no button.
  std::memset(&pad.joystick_state, 0, sizeof(pad.joystick_state));
  ++state.pad_count;
  WriteLogText("ジョイパッドの追加は正常に終了しました\n");
  return state.pad_count < MAX_JOYPADS ? platform::DIENUM_CONTINUE : platform::DIENUM_STOP;
}

// Walks only the first pad_count slots. Each device is unacquired and unhooked from its event
// before release. Each record is then zeroed, so device, effects, event and times read as empty
// for the next enumeration. Returns -1 outside DirectInput mode without touching anything.
int ReleaseJoypads() {
  InputState& state = g_InputState;
  if (!IsDirectInputMode()) return -1;
  for (int index = 0; index < state.pad_count && index < MAX_JOYPADS; ++index) {
    JoypadRecord& pad = state.joypads[index];
    // The effects go before the device they were created on.
    ReleaseJoypadEffects(&pad);
    if (pad.device != nullptr) {
      pad.device->Unacquire();
      pad.device->SetEventNotification(nullptr);
      pad.device->Release();
    }
    platform::CloseDeviceEvent(pad.change_event);
    std::memset(&pad, 0, sizeof(pad));
  }
  state.pad_count = 0;
  return 0;
}

}  // namespace tervalo
