// input_system.h -- input's start and end, the frame's keyboard poll and reacquiring, joypad set-up and reads.
#pragma once

#include "platform/input/direct_input.h"

namespace tervalo {

int StartInputSystem();
// What a public query does while input is not started: starts it (StartInputSystem's result), except while the
// window closes or the engine ends, which would leave it running after the end (0).
int StartInputForQuery();
int EndInputSystem();
int PollKeyboard();
int ReacquireInputDevices();

int EnumerateJoypads();
int ReleaseJoypads();
int PollJoypad(int pad_index);

// A device of the started DirectInput object (through the call of its version); null when it cannot be had.
platform::DirectInputDevice* CreateInputDevice(const platform::DeviceGuid& guid);

}  // namespace tervalo
