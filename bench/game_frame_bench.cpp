// game_frame_bench.cpp -- CPU time of whole game frames: a scripted round of Tumblewick, headless on the virtual
// clock and, when a display is there, in a real SDL window. Reports the median and 95th percentile per frame.
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/game_run.h"
#include "game/game_session.h"
#include "platform/backend.h"
#include "platform/input/headless_input.h"

namespace {

using namespace tumblewick;

constexpr int kFrames = 600;

// Held keys from a frame on: walk right, glue, walk and jump back, kick, and again.
struct ScriptStep {
  int frame;
  std::vector<int> keys;
};
const std::vector<ScriptStep>& Script() {
  static const std::vector<ScriptStep> steps = {
      {0, {}},
      {30, {tervalo::KEY_CODE_RIGHT}},
      {90, {tervalo::KEY_CODE_X}},
      {96, {}},
      {110, {tervalo::KEY_CODE_RIGHT, tervalo::KEY_CODE_Z}},
      {150, {tervalo::KEY_CODE_LEFT}},
      {230, {tervalo::KEY_CODE_Z}},
      {240, {tervalo::KEY_CODE_RIGHT, tervalo::KEY_CODE_X}},
      {300, {}},
      {330, {tervalo::KEY_CODE_LEFT, tervalo::KEY_CODE_Z}},
      {420, {tervalo::KEY_CODE_RIGHT}},
      {480, {tervalo::KEY_CODE_X}},
      {490, {tervalo::KEY_CODE_LEFT}},
  };
  return steps;
}

const std::vector<int>& KeysAt(int frame) {
  const std::vector<ScriptStep>& steps = Script();
  size_t i = 0;
  while (i + 1 < steps.size() && steps[i + 1].frame <= frame) ++i;
  return steps[i].keys;
}

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  size_t index = static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[index];
}

// Plays the round once; every frame's process and main-thread CPU time in milliseconds.
void PlayRound(bool headless, std::vector<double>* process_ms, std::vector<double>* thread_ms) {
  bench::GameFolder folder;
  tervalo::platform::SetBackend(headless ? tervalo::platform::Backend::Headless : tervalo::platform::Backend::Sdl);
  tervalo::platform::ResetHeadlessInput();
  GameSession g;
  if (StartGameEngine() != 0) {
    std::fprintf(stderr, "game_frame_bench: the engine did not start (%s)\n", headless ? "headless" : "window");
    std::exit(1);
  }
  tervalo::SeedRandom(20261214);
  MakeGameObjects(g);
  SetUpPlayers(g, 0);
  StartRoundAll(g);
  for (int frame = 0; frame < kFrames; ++frame) {
    // SDL cannot be given key state, so the window plays the same round without keys.
    if (headless) tervalo::platform::HoldHeadlessKeys(KeysAt(frame));
    double process_start = bench::CpuMilliseconds(CLOCK_PROCESS_CPUTIME_ID);
    double thread_start = bench::CpuMilliseconds(CLOCK_THREAD_CPUTIME_ID);
    FrameResult r = StepFrame(g);
    process_ms->push_back(bench::CpuMilliseconds(CLOCK_PROCESS_CPUTIME_ID) - process_start);
    thread_ms->push_back(bench::CpuMilliseconds(CLOCK_THREAD_CPUTIME_ID) - thread_start);
    if (r == FrameResult::RoundEnd || r == FrameResult::GameOver) StartRoundAll(g);
    if (r == FrameResult::Quit) break;
  }
  FreeGameObjects(g);
  tervalo::ShutDownEngine();
}

void RunRound(benchmark::State& state, bool headless) {
  std::vector<double> process_ms, thread_ms;
  for (auto _ : state) PlayRound(headless, &process_ms, &thread_ms);
  state.counters["frames"] = static_cast<double>(process_ms.size());
  state.counters["cpu_ms_median"] = Percentile(process_ms, 0.5);
  state.counters["cpu_ms_p95"] = Percentile(process_ms, 0.95);
  state.counters["main_ms_median"] = Percentile(thread_ms, 0.5);
  state.counters["main_ms_p95"] = Percentile(thread_ms, 0.95);
}

void BM_GameFrameHeadless(benchmark::State& state) { RunRound(state, true); }
void BM_GameFrameWindow(benchmark::State& state) { RunRound(state, false); }

}  // namespace

int main(int argc, char** argv) {
  return bench::RunHeadlessAndWindow(argc, argv, "GameFrame", BM_GameFrameHeadless, BM_GameFrameWindow);
}
