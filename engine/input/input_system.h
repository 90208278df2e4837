// input_system.h -- input's start and end, the frame's keyboard poll and reacquiring, joypad set-up and reads.
#pragma once

namespace tervalo {

int StartInputSystem();
int EndInputSystem();
int PollKeyboard();
int ReacquireInputDevices();

int EnumerateJoypads();
int ReleaseJoypads();
int PollJoypad(int pad_index);

}  // namespace tervalo
