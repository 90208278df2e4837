// sound_system.h -- starting and ending sound, called by the engine's start-up and end.
#pragma once

namespace tervalo {

int StartSoundSystem();
int EndSoundSystem();

}  // namespace tervalo
