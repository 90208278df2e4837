// headless_audio_output.cpp -- renders the mix as far as the virtual clock has gone, and drops it.
#include <atomic>
#include <thread>
#include <vector>

#include "platform/audio/audio_output.h"
#include "platform/audio/direct_sound.h"
#include "platform/kernel/clock.h"

namespace tervalo::platform {
namespace {

class HeadlessAudioOutput : public AudioOutput {
 public:
  explicit HeadlessAudioOutput(DirectSound* device)
      : device_(device), start_ns_(VirtualClockNanoseconds()), thread_([this] { Run(); }) {}
  ~HeadlessAudioOutput() override {
    stop_.store(true);
    thread_.join();
  }
  bool CaughtUp() const override { return done_.load() >= Due(); }

 private:
  void Run() {
    std::vector<int16_t> scratch(kChunkFrames * AUDIO_OUTPUT_CHANNELS);
    int64_t done = 0;
    while (!stop_.load()) {
      int64_t due = Due();
      if (due <= done) {
        Sleep(1);  // off the main thread this is a real sleep; it does not move the clock
        continue;
      }
      int frames = static_cast<int>(due - done < kChunkFrames ? due - done : kChunkFrames);
      device_->Render(scratch.data(), frames);
      done += frames;
      done_.store(done);
    }
  }

  int64_t Due() const { return (VirtualClockNanoseconds() - start_ns_) * AUDIO_OUTPUT_RATE / 1000000000LL; }

  static constexpr int kChunkFrames = 1024;
  std::atomic<int64_t> done_{0};
  DirectSound* device_;
  int64_t start_ns_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace

std::unique_ptr<AudioOutput> OpenHeadlessAudioOutput(DirectSound* device) {
  return std::make_unique<HeadlessAudioOutput>(device);
}

}  // namespace tervalo::platform
