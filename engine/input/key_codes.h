// key_codes.h -- the engine's key codes (the platform's scan codes; index of the 256-entry key state) and device ids.
#pragma once

#include "platform/input/key_codes.h"

namespace tervalo {

using platform::KEY_CODE;
using enum platform::KEY_CODE;

inline constexpr int KEY_STATE_TABLE_SIZE = 256;

// Input device ids: a joypad number 1..16, ORed with the keyboard flag to add the keyboard.
inline constexpr int INPUT_DEVICE_PAD_1 = 1;
inline constexpr int INPUT_DEVICE_KEYBOARD = 0x1000;
inline constexpr int INPUT_DEVICE_KEYBOARD_PAD_1 = 0x1001;

// Bits of the state word of an input device.
inline constexpr int JOY_STATE_DOWN = 0x1;
inline constexpr int JOY_STATE_LEFT = 0x2;
inline constexpr int JOY_STATE_RIGHT = 0x4;
inline constexpr int JOY_STATE_UP = 0x8;
inline constexpr int JOY_STATE_BUTTON_1 = 0x10;  // button k (0..23) is JOY_STATE_BUTTON_1 << k
inline constexpr int JOY_STATE_BUTTON_2 = 0x20;
inline constexpr int JOY_STATE_BUTTON_3 = 0x40;
inline constexpr int JOY_STATE_BUTTON_4 = 0x80;
inline constexpr int JOY_STATE_BUTTON_5 = 0x100;
inline constexpr int JOY_STATE_BUTTON_6 = 0x200;
inline constexpr int JOY_STATE_BUTTON_7 = 0x400;
inline constexpr int JOY_STATE_BUTTON_8 = 0x800;
inline constexpr int JOY_STATE_BUTTON_9 = 0x1000;
inline constexpr int JOY_STATE_BUTTON_10 = 0x2000;

}  // namespace tervalo
