// game_wait.h -- waits of the game that keep the window alive.
#pragma once

namespace tumblewick {

// Waits while the sound plays, processing window events; ends early on quit, and after 15 seconds
// of clock time so a sound that never reports its end cannot hold the game.
void WaitWhileSoundPlays(int sound);

// Waits until the menu input reads nothing held. Returns 0, or -1 on quit (quit flag or Escape).
int WaitForInputRelease();

}  // namespace tumblewick
