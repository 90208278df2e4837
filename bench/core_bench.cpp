// core_bench.cpp -- the tracked allocator against plain malloc, and the generator against std::mt19937.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>

#include "engine/core/random.h"
#include "engine/core/tracked_memory.h"

// Each iteration pairs one AllocTrackedMemory with one FreeTrackedMemory of the same block, so the
// timing covers both calls; DoNotOptimize keeps the pair from being dropped as unused.
static void BM_TrackedAllocFree(benchmark::State& state) {
  const int64_t size = state.range(0);
  for (auto _ : state) {
    void* block = tervalo::AllocTrackedMemory(size, "", 0);
    benchmark::DoNotOptimize(block);
    tervalo::FreeTrackedMemory(block);
  }
}
// Registered for 64 and 4096 bytes on 1, 2 and 4 threads, the same grid as BM_MallocFree, so the
// rows compare directly.
BENCHMARK(BM_TrackedAllocFree)->Arg(64)->Arg(4096)->ThreadRange(1, 4);

static void BM_MallocFree(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    void* block = std::malloc(size);
    benchmark::DoNotOptimize(block);
    std::free(block);
  }
}
BENCHMARK(BM_MallocFree)->Arg(64)->Arg(4096)->ThreadRange(1, 4);

static void BM_NextRandom32(benchmark::State& state) {
  // Both generators take the seed 4357, and seeding sits outside the timed loop, so only drawing
  // numbers is measured.
  tervalo::SeedRandom(4357);
  for (auto _ : state) benchmark::DoNotOptimize(tervalo::NextRandom32());
}
BENCHMARK(BM_NextRandom32);

static void BM_StdMt19937(benchmark::State& state) {
  std::mt19937 generator(4357);
  for (auto _ : state) benchmark::DoNotOptimize(generator());
}
BENCHMARK(BM_StdMt19937);

BENCHMARK_MAIN();
