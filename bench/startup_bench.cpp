// startup_bench.cpp -- time from exec to the first presented frame of Tumblewick, headless and (with a display)
// in a real window: the bench starts copies of itself that run the game and stop at its first present.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench/game_run.h"
#include "game/game_session.h"
#include "platform/gdi/screen_output.h"

namespace {

constexpr int kStarts = 5;
constexpr const char* kChildFlag = "--startup-child";

int64_t MonotonicNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// The child: plays the game, in the scratch folder it inherits, until the first frame is presented; then
// prints the time since the parent's exec (wall and this process's CPU, milliseconds) and leaves at once.
[[noreturn]] void RunChild(int64_t exec_ns) {
  std::thread watcher([exec_ns] {
    while (tervalo::platform::GetPresentCount() == 0) {
      timespec pause{0, 100000};
      nanosleep(&pause, nullptr);
    }
    double wall_ms = static_cast<double>(MonotonicNs() - exec_ns) * 1e-6;
    std::printf("%.3f %.3f\n", wall_ms, bench::CpuMilliseconds(CLOCK_PROCESS_CPUTIME_ID));
    std::fflush(stdout);
    _exit(0);
  });
  watcher.detach();
  tumblewick::RunTumblewick();
  std::fprintf(stderr, "startup_bench: the game ended before presenting a frame\n");
  _exit(1);
}

// Starts one child on `backend`; false when it did not report.
bool StartOnce(const char* backend, double* wall_ms, double* cpu_ms) {
  int out[2];
  if (pipe(out) != 0) return false;
  int64_t start = MonotonicNs();
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    setenv("TERVALO_PLATFORM", backend, 1);
    std::string stamp = std::to_string(start);
    execl("/proc/self/exe", "startup_bench", kChildFlag, stamp.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  char text[128] = {};
  ssize_t got = pid > 0 ? read(out[0], text, sizeof text - 1) : -1;
  close(out[0]);
  int status = 0;
  if (pid > 0) waitpid(pid, &status, 0);
  return got > 0 && std::sscanf(text, "%lf %lf", wall_ms, cpu_ms) == 2;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

void RunStarts(benchmark::State& state, const char* backend) {
  bench::GameFolder folder;  // the children start here; removed when all are done
  std::vector<double> wall, cpu;
  for (auto _ : state) {
    for (int i = 0; i < kStarts; ++i) {
      double w = 0, c = 0;
      if (!StartOnce(backend, &w, &c)) {
        state.SkipWithError("a start did not reach its first present");
        return;
      }
      wall.push_back(w);
      cpu.push_back(c);
    }
  }
  state.counters["starts"] = static_cast<double>(wall.size());
  state.counters["first_present_ms_median"] = Median(wall);
  state.counters["first_present_ms_max"] = *std::max_element(wall.begin(), wall.end());
  state.counters["cpu_ms_median"] = Median(cpu);
}

void BM_StartupHeadless(benchmark::State& state) { RunStarts(state, "headless"); }
void BM_StartupWindow(benchmark::State& state) { RunStarts(state, "sdl"); }

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], kChildFlag) == 0) RunChild(std::strtoll(argv[2], nullptr, 10));
  return bench::RunHeadlessAndWindow(argc, argv, "Startup", BM_StartupHeadless, BM_StartupWindow);
}
