// game_wait.cpp -- the game's waits for a sound to end and for the keys to be released.
#include "game_wait.h"

#include "engine/tervalo.h"

using namespace tervalo;

namespace tumblewick {

void WaitWhileSoundPlays(int sound) {
  const int start = GetTickMilliseconds(0);
  while (IsSoundHandlePlaying(sound) == 1) {
    if (ProcessFrameEvents() != 0) return;
    if (((GetTickMilliseconds(0) - start) & 0x7FFFFFFF) > 15000) return;
    Sleep(1);
  }
}

int WaitForInputRelease() {
  while (ReadInputDeviceState(INPUT_DEVICE_KEYBOARD_PAD_1) != 0) {
    if (ProcessFrameEvents() != 0 || IsKeyDown(KEY_CODE_ESCAPE)) return -1;
    Sleep(1);
  }
  return 0;
}

}  // namespace tumblewick
