// sound_mixer_bench.cpp -- the integer mixer against SDL's own mixing, eight 16-bit stereo voices.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/audio/mixer.h"

using namespace tervalo::platform;

namespace {

// Each voice is given kFrames * 4 stereo frames, and the source below holds exactly that many
// (8192 samples); the output block is kFrames frames.
constexpr int kFrames = 1024;
constexpr int kVoices = 8;

std::vector<int16_t> Source() {
  std::vector<int16_t> samples(kFrames * 2 * 4);
  // The arithmetic is unsigned, so values below 15000 wrap, and the int16_t cast brings them back
  // negative: i = 1 gives 977 - 15000 = -14023, and the range is -15000..14999.
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>((i * 977) % 30000 - 15000);
  return samples;
}

void BM_RenderVoices(benchmark::State& state) {
  std::vector<int16_t> source = Source();
  MixVoice voices[kVoices];
  MixVoice* pointers[kVoices];
  for (int v = 0; v < kVoices; ++v) {
    // The benchmark argument picks the step: Arg(0) uses the fixed 65536u, Arg(1) uses
    // StepFromRates(22050, 44100).
    voices[v] = MixVoice{reinterpret_cast<const uint8_t*>(source.data()), kFrames * 4, 2, 16, 0,
                         state.range(0) ? StepFromRates(22050, 44100) : 65536u, 40000, 50000, true, true};
    pointers[v] = &voices[v];
  }
  std::vector<int16_t> out(kFrames * 2);
  for (auto _ : state) {
    RenderVoices(pointers, kVoices, out.data(), kFrames);
    benchmark::DoNotOptimize(out.data());
  }
  // Items count voice-frames, kFrames for each of the kVoices voices per iteration.
  state.SetItemsProcessed(state.iterations() * kFrames * kVoices);
}
BENCHMARK(BM_RenderVoices)->Arg(0)->Arg(1);

// SDL's mixer adds with volume and clipping, without resampling; the closest peer.
void BM_SdlMixAudioFormat(benchmark::State& state) {
  std::vector<int16_t> source = Source();
  std::vector<int16_t> out(kFrames * 2);
  for (auto _ : state) {
    // SDL_MixAudioFormat adds into its destination, so out is cleared every iteration; the size is
    // doubled into bytes for 16-bit samples.
    SDL_memset(out.data(), 0, out.size() * 2);
    for (int v = 0; v < kVoices; ++v) {
      SDL_MixAudioFormat(reinterpret_cast<Uint8*>(out.data()), reinterpret_cast<const Uint8*>(source.data()),
                         AUDIO_S16LSB, kFrames * 4, 80);
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kFrames * kVoices);
}
BENCHMARK(BM_SdlMixAudioFormat);

}  // namespace

BENCHMARK_MAIN();
