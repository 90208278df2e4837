// sdl_audio_output.cpp -- feeds an SDL2 audio device from the mixer; the dummy driver where there is no card.
#include "platform/audio/audio_output.h"
#include "platform/audio/direct_sound.h"
#include "platform/sdl/sdl_api.h"

namespace tervalo::platform {
namespace {

class SdlAudioOutput : public AudioOutput {
 public:
  explicit SdlAudioOutput(DirectSound* device) : device_(device) {}
  ~SdlAudioOutput() override {
    if (id_ != 0) SDL_CloseAudioDevice(id_);
    if (subsystem_started_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  bool Open() {
    if (TryOpen(nullptr)) return true;
    // No sound card: SDL does not fall back by itself, so reopen on the dummy driver, which still pulls
    // frames at the real rate.
    Close();
    return TryOpen("dummy");
  }

 private:
  static void Callback(void* user, Uint8* stream, int length) {
    auto* self = static_cast<SdlAudioOutput*>(user);
    self->device_->Render(reinterpret_cast<int16_t*>(stream), length / (AUDIO_OUTPUT_CHANNELS * 2));
  }

  bool TryOpen(const char* driver) {
    if (driver == nullptr) {
      if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
      subsystem_started_ = true;
    } else {
      if (SDL_AudioInit(driver) != 0) return false;
      driver_started_ = true;
    }
    SDL_AudioSpec want{};
    want.freq = AUDIO_OUTPUT_RATE;
    want.format = AUDIO_S16LSB;
    want.channels = AUDIO_OUTPUT_CHANNELS;
    want.samples = 1024;
    want.callback = &Callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    id_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);  // no changes allowed: SDL converts
    if (id_ == 0) return false;
    SDL_PauseAudioDevice(id_, 0);
    return true;
  }

  void Close() {
    if (id_ != 0) SDL_CloseAudioDevice(id_);
    id_ = 0;
    if (driver_started_) SDL_AudioQuit();
    driver_started_ = false;
    if (subsystem_started_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystem_started_ = false;
  }

  DirectSound* device_;
  SDL_AudioDeviceID id_ = 0;
  bool subsystem_started_ = false;
  bool driver_started_ = false;
};

}  // namespace

std::unique_ptr<AudioOutput> OpenSdlAudioOutput(DirectSound* device) {
  if (!LoadSdl(nullptr)) return nullptr;
  auto output = std::make_unique<SdlAudioOutput>(device);
  if (!output->Open()) return nullptr;
  return output;
}

}  // namespace tervalo::platform
