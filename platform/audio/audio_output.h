// audio_output.h -- what an output backend provides: it pulls mixed frames from the device while it lives.
#pragma once

#include <memory>

namespace tervalo::platform {

class DirectSound;

class AudioOutput {
 public:
  virtual ~AudioOutput() = default;  // stops pulling before it returns
  // Headless: whether everything due by the virtual clock has been rendered (tests wait for it).
  virtual bool CaughtUp() const { return true; }
};

// sdl_audio_output.cpp: an SDL2 audio device at 44100 Hz 16-bit stereo, or SDL's dummy driver.
std::unique_ptr<AudioOutput> OpenSdlAudioOutput(DirectSound* device);
// headless_audio_output.cpp: renders as far as the virtual clock has gone.
std::unique_ptr<AudioOutput> OpenHeadlessAudioOutput(DirectSound* device);

}  // namespace tervalo::platform
