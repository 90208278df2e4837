// sdl_audio_output_test.cpp -- the SDL backend pulls mixed frames, and falls back to the dummy driver when the
// machine's own driver cannot be opened.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <time.h>

#include <string>

#include "platform/audio/direct_sound.h"
#include "platform/backend.h"

using namespace tervalo::platform;

namespace {

// Waits (really) until the device has rendered something, for at most five seconds.
bool FramesArrive(DirectSound* device) {
  for (int i = 0; i < 500; ++i) {
    if (device->RenderedFrames() > 0) return true;
    timespec ts{0, 10000000};
    nanosleep(&ts, nullptr);
  }
  return false;
}

}  // namespace

TEST(SdlAudioOutput, FallsBackToTheDummyDriverAndPullsFrames) {
  const char* saved = getenv("SDL_AUDIODRIVER");
  std::string kept = saved != nullptr ? saved : "";
  for (const char* driver : {"no-such-driver", "dummy"}) {
    SCOPED_TRACE(driver);
    setenv("SDL_AUDIODRIVER", driver, 1);
    SetBackend(Backend::Sdl);
    DirectSound* device = nullptr;
    ASSERT_EQ(DirectSoundCreate(&device, true), DS_OK);
    SetBackend(Backend::Headless);
    device->Initialize(nullptr);
    EXPECT_TRUE(FramesArrive(device));
    device->Release();
  }
  if (saved != nullptr) setenv("SDL_AUDIODRIVER", kept.c_str(), 1);
  else unsetenv("SDL_AUDIODRIVER");
}
