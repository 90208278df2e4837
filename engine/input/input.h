// input.h -- what a game asks of input: keys by key code, and the state word of a joypad and/or the keyboard.
#pragma once

#include "engine/input/key_codes.h"

namespace tervalo {

// 1 while the key is down, else 0 (also for codes outside 0..255). Starts input when it is not started.
int IsKeyDown(int key_code);

// The JOY_STATE_* bits of a device id: joypad n (1..16), the keyboard through pad n's key table with
// INPUT_DEVICE_KEYBOARD added (pad 0 or 1: pad 1's table), or both ORed. 0 for a device that is not there.
int ReadInputDeviceState(int input_device);

}  // namespace tervalo
