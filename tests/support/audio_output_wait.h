// audio_output_wait.h -- waits until the headless output has rendered as far as the virtual clock has gone.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include "engine/sound/sound_state.h"

namespace tervalo::testing {

// The headless output renders on its own thread, so a play position read right after the clock moves may
// still be the old one; a loaded machine shows it.
inline void WaitOutputCaughtUp() {
  for (int round = 0; round < 10000 && !g_SoundState.direct_sound->OutputCaughtUp(); ++round) usleep(1000);
  ASSERT_TRUE(g_SoundState.direct_sound->OutputCaughtUp());
}

}  // namespace tervalo::testing
