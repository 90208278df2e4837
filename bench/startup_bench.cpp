// startup_bench.cpp -- time from exec to the first presented frame of Tumblewick (its probe, bench/peers),
// headless and (with a display) in a real window beside a bare SDL2 window's, starts interleaved; with each
// step's share.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "bench/game_run.h"

namespace {

constexpr int kStarts = 10;

int64_t MonotonicNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

struct Start {
  double wall_ms = 0;
  double cpu_ms = 0;
  std::vector<std::pair<std::string, double>> step_ends;  // milliseconds since exec
};

// A program built beside this bench: the game's probe (peers/tumblewick_probe.cpp) or the bare SDL2 window.
std::string BesideThisBench(const char* name) {
  char self[4096] = {};
  ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string path(self, length > 0 ? static_cast<size_t>(length) : 0);
  return path.substr(0, path.rfind('/') + 1) + name;
}

// Starts the game on `backend` (or the bare peer); false when it did not report. Both are programs of their
// own, each linked as it ships, so neither start pays for this bench's libraries.
bool StartOnce(const char* backend, bool peer, Start* start) {
  int out[2];
  if (pipe(out) != 0) return false;
  const char* name = peer ? "bare_sdl_window" : "tumblewick_probe";
  std::string path = BesideThisBench(name);
  int64_t exec_ns = MonotonicNs();
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    setenv("TERVALO_PLATFORM", backend, 1);
    std::string stamp = std::to_string(exec_ns);
    execl(path.c_str(), name, stamp.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  std::string text;
  char chunk[1024];
  ssize_t got = 0;
  while (pid > 0 && (got = read(out[0], chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<size_t>(got));
  close(out[0]);
  int status = 0;
  if (pid > 0) waitpid(pid, &status, 0);
  if (std::sscanf(text.c_str(), "%lf %lf", &start->wall_ms, &start->cpu_ms) != 2) return false;
  size_t line = text.find('\n');
  while (line != std::string::npos && line + 1 < text.size()) {
    size_t next = text.find('\n', line + 1);
    std::string row = text.substr(line + 1, next == std::string::npos ? std::string::npos : next - line - 1);
    size_t space = row.find(' ');
    if (space != std::string::npos) start->step_ends.emplace_back(row.substr(space + 1), std::atof(row.c_str()));
    line = next;
  }
  return true;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// Prints each step's median length and its share of the median start (steps in the order they ran).
void PrintSteps(const char* title, const std::vector<Start>& starts) {
  std::vector<std::string> order;
  std::map<std::string, std::vector<double>> lengths;
  for (const Start& start : starts) {
    double previous = 0;
    for (const auto& [name, end] : start.step_ends) {
      if (lengths.find(name) == lengths.end()) order.push_back(name);
      lengths[name].push_back(end - previous);
      previous = end;
    }
  }
  std::vector<double> walls;
  for (const Start& start : starts) walls.push_back(start.wall_ms);
  double total = Median(walls);
  std::printf("%s: median %.1f ms from exec to the first present\n", title, total);
  for (const std::string& name : order) {
    double length = Median(lengths[name]);
    std::printf("  %7.2f ms %5.1f%%  %s\n", length, total > 0 ? 100.0 * length / total : 0.0, name.c_str());
  }
  std::fflush(stdout);
}

void Report(benchmark::State& state, const std::vector<Start>& starts, const std::string& prefix) {
  std::vector<double> wall, cpu;
  for (const Start& start : starts) {
    wall.push_back(start.wall_ms);
    cpu.push_back(start.cpu_ms);
  }
  state.counters[prefix + "first_present_ms_median"] = Median(wall);
  state.counters[prefix + "first_present_ms_max"] = *std::max_element(wall.begin(), wall.end());
  state.counters[prefix + "cpu_ms_median"] = Median(cpu);
}

void BM_StartupHeadless(benchmark::State& state) {
  bench::GameFolder folder;  // the children start here; removed when all are done
  std::vector<Start> starts;
  for (auto _ : state) {
    for (int i = 0; i < kStarts; ++i) {
      Start start;
      if (!StartOnce("headless", false, &start)) {
        state.SkipWithError("a start did not reach its first present");
        return;
      }
      starts.push_back(start);
    }
  }
  state.counters["starts"] = static_cast<double>(starts.size());
  Report(state, starts, "");
  PrintSteps("headless", starts);
}

// The game and the bare SDL2 window, one start of each in turn, so both see the same machine and X server.
void BM_StartupWindow(benchmark::State& state) {
  bench::GameFolder folder;
  std::vector<Start> game, peer;
  for (auto _ : state) {
    for (int i = 0; i < kStarts; ++i) {
      Start start, floor;
      if (!StartOnce("sdl", false, &start)) {
        state.SkipWithError("a start of the game did not reach its first present");
        return;
      }
      if (!StartOnce("sdl", true, &floor)) {
        state.SkipWithError("the bare SDL2 window (bare_sdl_window beside this bench) did not present");
        return;
      }
      game.push_back(start);
      peer.push_back(floor);
    }
  }
  state.counters["starts"] = static_cast<double>(game.size());
  Report(state, game, "");
  Report(state, peer, "bare_sdl_");
  std::vector<double> game_wall, peer_wall;
  for (size_t i = 0; i < game.size(); ++i) {
    game_wall.push_back(game[i].wall_ms);
    peer_wall.push_back(peer[i].wall_ms);
  }
  double floor_ms = Median(peer_wall);
  state.counters["ratio_to_bare_sdl"] = floor_ms > 0 ? Median(game_wall) / floor_ms : 0;
  PrintSteps("window", game);
  PrintSteps("bare SDL2 window", peer);
  std::printf("the game takes %.2fx the bare SDL2 window's %.1f ms\n", floor_ms > 0 ? Median(game_wall) / floor_ms : 0.0,
              floor_ms);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  return bench::RunHeadlessAndWindow(argc, argv, "Startup", BM_StartupHeadless, BM_StartupWindow);
}
