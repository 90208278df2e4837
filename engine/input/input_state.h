// input_state.h -- the input subsystem's global state: devices, the key state table and the joypad records.
#pragma once

#include <cstdint>

#include "engine/input/key_codes.h"
#include "platform/input/device_event.h"
#include "platform/input/direct_input.h"

namespace tervalo {

inline constexpr int MAX_JOYPADS = 16;
inline constexpr int JOY_STATE_BITS = 32;
inline constexpr int JOY_KEYS_PER_BIT = 4;
inline constexpr int JOYPAD_NAME_SIZE = 260;
inline constexpr int JOYPAD_AXIS_RANGE = 1000;       // axes read -1000..1000
inline constexpr uint32_t JOYPAD_DEAD_ZONE = 2500;   // in 1/10000 of the half range
inline constexpr int OS_VERSION_VISTA = 264;

struct JoypadRecord {
  platform::DirectInputDevice* device;  // null in Windows joystick mode
  platform::DirectInputEffect* constant_force_effect;  // null: the pad has no such effect
  platform::DirectInputEffect* sine_effect;
  platform::DeviceEvent* change_event;
  platform::DIJOYSTATE joystick_state;
  int has_z_and_r;  // Windows joystick mode only
  uint32_t last_poll_time;
  int vibration_play;
  int vibration_power;
  int vibration_duration;
  int vibration_elapsed;
  uint32_t vibration_last_tick;
  int constant_force_running;
  int sine_running;
  char instance_name[JOYPAD_NAME_SIZE];
  char product_name[JOYPAD_NAME_SIZE];
};

struct InputState {
  int direct_input_not_used;       // 1: Windows joystick mode
  int no_direct_input;             // setting: do not try DirectInput
  int keep_direct_input_keyboard;  // setting: read the keyboard through its device even on newer systems
  int direct_input_8;              // the object is a version 8 object
  platform::DirectInput* direct_input;  // null: not started; WindowsJoystickMode(): started without it
  platform::DirectInputDevice* mouse_device;
  platform::DirectInputDevice* keyboard_device;
  platform::DeviceEvent* keyboard_event;
  uint32_t last_keyboard_poll_time;
  uint8_t KeyStateTable[KEY_STATE_TABLE_SIZE];  // bit 7 of entry n: key n is down
  int key_table_made;
  int JoypadKeyTable[MAX_JOYPADS][JOY_STATE_BITS][JOY_KEYS_PER_BIT];  // key codes per state bit; -1 none
  int windows_mouse_buttons_filled;
  uint8_t windows_mouse_buttons[3];  // left, right, middle: 1 while down
  int pad_count;
  JoypadRecord joypads[MAX_JOYPADS];
  int keyboard_not_direct_input;  // setting: always read the keyboard through the Windows path
  int input_flag_a;
  int input_flag_b;
};

extern InputState g_InputState;

// The value of the DirectInput object field that marks Windows joystick mode.
inline platform::DirectInput* WindowsJoystickMode() {
  return reinterpret_cast<platform::DirectInput*>(static_cast<intptr_t>(-1));
}
inline bool IsInputStarted() { return g_InputState.direct_input != nullptr; }
inline bool IsDirectInputMode() {
  return g_InputState.direct_input != nullptr && g_InputState.direct_input != WindowsJoystickMode();
}

// One row of the Windows keyboard path's table: a virtual key's state byte goes to a key code.
struct VirtualKeyMapEntry {
  int virtual_key;
  int key_code;
};
inline constexpr int VIRTUAL_KEY_MAP_END = 0xFFFF;
extern const VirtualKeyMapEntry VirtualKeyMapTable[];

void WriteDefaultJoypadKeyTable();
int MapJoystickPosition(uint32_t position);

}  // namespace tervalo

namespace tervalo {
int JoypadEnumCallback(const platform::DIDEVICEINSTANCEA* instance, void* context);
// The Windows keyboard path reads only on the thread that made the main window (any, before there is one).
bool IsInputThread();
}  // namespace tervalo
