// joypad_state.cpp -- joypad reads and the state word of a device id, the keyboard standing in through its table.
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

namespace tervalo {
namespace {

// Only the first 24 buttons are read. Button k becomes bit k+4 of the state word
// (JOY_STATE_BUTTON_1 << k), above the four direction bits.
constexpr int kJoypadButtonBits = 24;  // buttons 0..23 fill bits 4..27

// One default row: the state-word bit, and up to two key codes that set it (-1 for none).
struct DefaultKeys {
  int state_bit;
  int first;
  int second;
};

// Bits 0..3 are down, left, right and up, in the JOY_STATE_* order, each on a keypad key and an
// arrow key. Bits 4..13 are buttons 1..10, each on one key.
constexpr DefaultKeys kPadOneKeys[] = {
    {0, KEY_CODE_NUMPAD2, KEY_CODE_DOWN},  {1, KEY_CODE_NUMPAD4, KEY_CODE_LEFT},
    {2, KEY_CODE_NUMPAD6, KEY_CODE_RIGHT}, {3, KEY_CODE_NUMPAD8, KEY_CODE_UP},
    {4, KEY_CODE_Z, -1},      {5, KEY_CODE_X, -1},     {6, KEY_CODE_C, -1},  {7, KEY_CODE_A, -1},
    {8, KEY_CODE_S, -1},      {9, KEY_CODE_D, -1},     {10, KEY_CODE_Q, -1}, {11, KEY_CODE_W, -1},
    {12, KEY_CODE_ESCAPE, -1}, {13, KEY_CODE_SPACE, -1},
};

// Reads at most once per millisecond unless the change event is signalled. A failed read gets one
// Acquire and one more read. If frame processing returns nonzero, or DirectInput mode ends,
// between those steps, -1 is returned before the device is touched again. A read that still fails
// keeps the last good state.
int PollDirectInputJoypad(JoypadRecord& pad) {
  uint32_t now = platform::timeGetTime();
  bool signalled = pad.change_event != nullptr && pad.change_event->IsSignalled();
  // Example: two queries in the same millisecond with no change signalled. The second returns at
  // once and reuses the stored state.
  if (now == pad.last_poll_time && !signalled) return 0;
  pad.last_poll_time = now;
  pad.device->Poll();
  platform::DIJOYSTATE buffer;
  bool read = pad.device->GetDeviceState(sizeof(buffer), &buffer) >= 0;
  if (!read) {
    if (ProcessFrameEventsInner() != 0 || !IsDirectInputMode()) return -1;
    if (pad.device->Acquire() >= 0) {
      if (ProcessFrameEventsInner() != 0 || !IsDirectInputMode()) return -1;
      read = pad.device->GetDeviceState(sizeof(buffer), &buffer) >= 0;
    }
  }
  // The state is copied only on success, so a lost device keeps reporting its last good state.
  if (read) pad.joystick_state = buffer;
  // Reset after the read, so a later call in the same millisecond returns early again.
  if (pad.change_event != nullptr && pad.change_event->IsSignalled()) pad.change_event->Reset();
  return 0;
}

// The Windows multimedia joystick path. It turns joyGetPosEx's 0..0xFFFF axes and button mask into
// the same DIJOYSTATE layout the DirectInput path fills, so ReadInputDeviceState reads both alike.
// An error clears the state instead of keeping the old one.
int PollWindowsJoypad(int index, JoypadRecord& pad) {
  uint32_t now = platform::timeGetTime();
  if (now == pad.last_poll_time) return 0;
  pad.last_poll_time = now;
  platform::JOYINFOEX info;
  std::memset(&info, 0, sizeof(info));
  info.dwSize = sizeof(info);
  info.dwFlags = platform::JOY_RETURNALL;
  if (platform::joyGetPosEx(static_cast<uint32_t>(index), &info) != platform::JOYERR_NOERROR) {
    std::memset(&pad.joystick_state, 0, sizeof(pad.joystick_state));
    return 0;
  }
  platform::DIJOYSTATE& joystick = pad.joystick_state;
  joystick.lX = MapJoystickPosition(info.dwXpos);
  joystick.lY = MapJoystickPosition(info.dwYpos);
  // Z and Rz are read only for pads marked as having them; otherwise they stay 0.
  joystick.lZ = pad.has_z_and_r ? MapJoystickPosition(info.dwZpos) : 0;
  joystick.lRz = pad.has_z_and_r ? MapJoystickPosition(info.dwRpos) : 0;
  for (int button = 0; button < kJoypadButtonBits; ++button) {
    // 0x80 is DIJOYSTATE's pressed bit, the one ReadInputDeviceState tests.
    joystick.rgbButtons[button] = (info.dwButtons >> button) & 1 ? 0x80 : 0;
  }
  return 0;
}

}  // namespace

// Sets every slot of every pad to -1 (no key), then writes kPadOneKeys into pad 0 only. Other pads
// get no keyboard keys from here.
void WriteDefaultJoypadKeyTable() {
  InputState& state = g_InputState;
  for (auto& pad : state.JoypadKeyTable) {
    for (auto& keys : pad) {
      keys[0] = -1;
      keys[1] = -1;
    }
  }
  for (const DefaultKeys& row : kPadOneKeys) {
    state.JoypadKeyTable[0][row.state_bit][0] = row.first;
    state.JoypadKeyTable[0][row.state_bit][1] = row.second;
  }
}

// A multimedia-joystick position (0..0xFFFF) on the -1000..1000 scale, with a dead band around the centre.
int MapJoystickPosition(uint32_t position) {
  // The exact ends and the exact centre are fixed first. 0x6000..0xA000 is a dead band reading 0.
  // Below it the scale runs linearly to -1000 and above it to 1000. Example: 0x3000 gives
  // -0x3000*1000/0x6000 = -500, 0xD000 gives 500, and 0xFFFE gives 999.
  if (position == 0) return -1000;
  if (position == 0x7FFF) return 0;
  if (position >= 0xFFFF) return 1000;
  // Widened to a signed 64-bit value so value - 0x6000 goes negative instead of wrapping as
  // unsigned.
  int64_t value = position;
  if (value < 0x6000) return static_cast<int>((value - 0x6000) * 1000 / 0x6000);
  if (value > 0xA000) return static_cast<int>((value - 0xA000) * 1000 / 0x6000);
  return 0;
}

// Returns -1 for an index outside 0..MAX_JOYPADS-1. In DirectInput mode, a slot without a device
// gives 0 unread. In Windows joystick mode, the index doubles as the joystick id given to
// joyGetPosEx. Any other mode reads nothing.
int PollJoypad(int pad_index) {
  if (pad_index < 0 || pad_index >= MAX_JOYPADS) return -1;
  JoypadRecord& pad = g_InputState.joypads[pad_index];
  if (IsDirectInputMode()) return pad.device != nullptr ? PollDirectInputJoypad(pad) : 0;
  if (g_InputState.direct_input == WindowsJoystickMode()) return PollWindowsJoypad(pad_index, pad);
  return 0;
}

// The low bits of input_device are a pad number 1..16, or 0 for none, and INPUT_DEVICE_KEYBOARD
// adds the keyboard. The pad's directions and buttons are ORed with the keys of that pad's
// key-table row, or row 0 for the keyboard alone. Example: 0x1001 reads pad index 0 plus row 0.
int ReadInputDeviceState(int input_device) {
  WaitWhileInactive();
  InputState& state = g_InputState;
  // While input is not started, the result is StartInputForQuery's value, not a state word.
  if (!IsInputStarted()) return StartInputForQuery();
  bool keyboard = (input_device & INPUT_DEVICE_KEYBOARD) != 0;
  // The keyboard bit is stripped first. The subtraction is done in 64 bits so that the lowest int
  // cannot overflow.
  int64_t pad_number = static_cast<int64_t>(input_device & ~INPUT_DEVICE_KEYBOARD) - 1;
  // Only pads 1..16 (and 0, the keyboard alone) name a row of the key table; no pad lies beyond them.
  if (pad_number < -1 || pad_number >= MAX_JOYPADS) {
    if (keyboard) {
      WriteLogFormat("入力装置の番号 0x%x は範囲外です in ReadInputDeviceState", static_cast<unsigned>(input_device));
    }
    return 0;
  }
  int pad = static_cast<int>(pad_number);
  // A pad beyond those connected gives 0 only when some pads exist and the keyboard is not asked
  // for. Otherwise the code goes on, and the keyboard alone may still set bits.
  if ((pad < -1 || pad >= state.pad_count) && state.pad_count > 0 && !keyboard) return 0;

  int word = 0;
  // Any nonzero sign counts as a direction. What keeps a resting stick at 0 is the dead zone set
  // at enumeration, or MapJoystickPosition's band.
  if (pad >= 0 && state.pad_count > 0 && pad < state.pad_count) {
    PollJoypad(pad);
    const platform::DIJOYSTATE& joystick = state.joypads[pad].joystick_state;
    if (joystick.lX < 0) word |= JOY_STATE_LEFT;
    if (joystick.lX > 0) word |= JOY_STATE_RIGHT;
    if (joystick.lY < 0) word |= JOY_STATE_UP;
    if (joystick.lY > 0) word |= JOY_STATE_DOWN;
    for (int button = 0; button < kJoypadButtonBits; ++button) {
      if (joystick.rgbButtons[button] & 0x80) word |= JOY_STATE_BUTTON_1 << button;
    }
  }
  if (!keyboard) return word;

  PollKeyboard();
  // Row 0 serves when no pad is named (pad -1). A bit is set by whichever of its keys is held
  // first. Codes outside 0..255, including -1, are skipped.
  const int (*table)[JOY_KEYS_PER_BIT] = state.JoypadKeyTable[pad >= 0 ? pad : 0];
  for (int bit = 0; bit < JOY_STATE_BITS; ++bit) {
    for (int slot = 0; slot < JOY_KEYS_PER_BIT; ++slot) {
      int key_code = table[bit][slot];
      if (key_code < 0 || key_code >= KEY_STATE_TABLE_SIZE) continue;
      if (state.KeyStateTable[key_code] & 0x80) {
        word |= static_cast<int>(1u << bit);
        break;
      }
    }
  }
  return word;
}

}  // namespace tervalo
