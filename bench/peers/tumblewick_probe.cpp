// tumblewick_probe.cpp -- the start-up bench's game: Tumblewick's own code and link, whose main plays the game
// until the first frame reaches the window, then prints the milliseconds since the exec stamp it is given
// (wall, then this process's CPU), each start-up step's end (milliseconds since the exec, then its name) and
// leaves at once.
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "engine/core/startup_steps.h"
#include "game/game_session.h"
#include "platform/gdi/screen_output.h"

namespace {

constexpr const char* kMainStep = "exec to main (libraries, static data)";
constexpr const char* kFirstFrameStep = "game's first frame (loading, drawing, present)";

int64_t g_exec_ns = 0;

int64_t ClockNs(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// Told of the first present on the game's own thread: a second thread waiting for it would make every
// page-table change of the starting game reach another processor, and the start would be timed slower.
void ReportFirstPresent(int) {
  int64_t now = ClockNs(CLOCK_MONOTONIC);
  std::printf("%.3f %.3f\n", static_cast<double>(now - g_exec_ns) * 1e-6,
              static_cast<double>(ClockNs(CLOCK_PROCESS_CPUTIME_ID)) * 1e-6);
  const tervalo::StartupStepLog& log = tervalo::g_StartupSteps;
  for (int i = 0; i < log.count; ++i)
    std::printf("%.3f %s\n", static_cast<double>(log.steps[i].end_ns - g_exec_ns) * 1e-6, log.steps[i].name);
  std::printf("%.3f %s\n", static_cast<double>(now - g_exec_ns) * 1e-6, kFirstFrameStep);
  std::fflush(stdout);
  _exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tumblewick_probe EXEC_MONOTONIC_NS (started by startup_bench in a folder with data/)\n");
    return 2;
  }
  g_exec_ns = std::strtoll(argv[1], nullptr, 10);
  tervalo::MarkStartupStep(kMainStep);
  tervalo::platform::SetPresentObserver(ReportFirstPresent);
  tumblewick::RunTumblewick();
  std::fprintf(stderr, "tumblewick_probe: the game ended before presenting a frame\n");
  return 1;
}
