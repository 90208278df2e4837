// game_run.h -- what the game benches share: a scratch folder that sees the game's data, and CPU clocks.
#pragma once

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace bench {

// The repository's data/ folder: from TERVALO_SOURCE_DIR, else the source folder this bench was built from.
inline std::string DataFolder() {
  const char* dir = std::getenv("TERVALO_SOURCE_DIR");
  return std::string(dir != nullptr ? dir : TERVALO_BENCH_SOURCE_DIR) + "/data";
}

// Runs in a fresh folder holding a link to data/ (the engine writes its log where it starts); removed after.
// It is made in the current folder, as a game's folder sits among a few others: the file layer looks for an
// archive beside every folder of a path, so a crowded parent such as /tmp would be timed too.
class GameFolder {
 public:
  GameFolder() {
    char pattern[] = "tervalo_bench_XXXXXX";
    if (mkdtemp(pattern) == nullptr || getcwd(saved_, sizeof saved_) == nullptr || chdir(pattern) != 0 ||
        symlink(DataFolder().c_str(), "data") != 0) {
      std::fprintf(stderr, "bench: cannot make a scratch folder with data/ in the current folder\n");
      std::exit(1);
    }
    folder_ = pattern;
  }
  ~GameFolder() {
    unlink("data");
    unlink("Log.txt");
    if (chdir(saved_) != 0) std::perror("bench: chdir back");
    rmdir(folder_.c_str());  // relative to the folder it was made in
  }
  GameFolder(const GameFolder&) = delete;
  GameFolder& operator=(const GameFolder&) = delete;

 private:
  char saved_[4096] = {};
  std::string folder_;
};

inline double CpuMilliseconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

// Runs `name`/headless, and `name`/window when a display is there (each once, timed in seconds).
inline int RunHeadlessAndWindow(int argc, char** argv, const std::string& name, void (*headless)(benchmark::State&),
                                void (*window)(benchmark::State&)) {
  benchmark::RegisterBenchmark((name + "/headless").c_str(), headless)->Iterations(1)->Unit(benchmark::kSecond);
  const char* display = std::getenv("DISPLAY");
  if (display != nullptr && display[0] != '\0')
    benchmark::RegisterBenchmark((name + "/window").c_str(), window)->Iterations(1)->Unit(benchmark::kSecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench
