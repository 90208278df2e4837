// joypad_vibration.h -- joypad vibration: each pad's two effects kept in line with its vibration fields.
#pragma once

#include "engine/input/input_state.h"

namespace tervalo {

int ApplyJoypadVibration();
int StopJoypadVibration(int input_device);
int TickJoypadVibration();

// The creator of our own, so the machinery can be reached: pad n (1..16) vibrates at power 0..10000 for
// the milliseconds given (negative: until stopped). 0, or -1 for a pad that is not there.
int StartJoypadVibration(int pad, int power, int milliseconds);

// Device set-up and release (the joypad enumeration and ReleaseJoypads).
void CreateJoypadEffects(platform::DirectInputDevice* device, JoypadRecord* pad);
void ReleaseJoypadEffects(JoypadRecord* pad);

}  // namespace tervalo
