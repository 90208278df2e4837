// mask_bench.cpp -- what the mask screen costs a software draw: 32 x 32 boxes and a 32 x 32 graphic on the
// 512 x 384 screen, straight and through the mask screen (half of its bytes set).
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "bench/headless_engine.h"
#include "engine/graphics/graph_make.h"
#include "engine/graphics/masks/mask_creators.h"
#include "engine/graphics/masks/mask_screen.h"
#include "engine/image/graph_image.h"
#include "engine/tervalo.h"

namespace {

int g_graph = -1;

// The engine runs headless in a folder of its own for the whole program, with the mask screen made.
void StartEngine() {
  if (!bench::StartHeadlessEngineOnce()) return;
  if (tervalo::CreateMaskScreen() != 0) std::abort();
  tervalo::FillMaskBytes(tervalo::RECT{0, 0, 256, 384}, 1);
  tervalo::GraphImage image{};
  if (tervalo::CreateXrgb8GraphImage(32, 32, &image) != 0) std::abort();
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) tervalo::WriteGraphImagePixel(&image, x, y, x * 8, y * 8, 128, 255);
  g_graph = tervalo::MakeGraphFromGraphImage(&image, nullptr, 0, 0, 0);
  tervalo::FreeGraphImage(&image);
}

// 192 draws an iteration, spread over the screen, with the mask screen on or off.
template <typename Draw>
void RunDraws(benchmark::State& state, int masked, Draw draw) {
  StartEngine();
  tervalo::EnableMaskScreen(masked);
  for (auto _ : state) {
    for (int y = 0; y < 384; y += 32)
      for (int x = 0; x < 512; x += 32) draw(x, y);
  }
  tervalo::EnableMaskScreen(0);
  state.SetItemsProcessed(state.iterations() * 192);
}

void BM_Boxes(benchmark::State& state) {
  uint32_t color = 0x1234;
  RunDraws(state, static_cast<int>(state.range(0)),
           [color](int x, int y) { tervalo::DrawColorRect(x, y, x + 32, y + 32, color, 1); });
}
BENCHMARK(BM_Boxes)->Arg(0)->Arg(1);

void BM_Graphics(benchmark::State& state) {
  RunDraws(state, static_cast<int>(state.range(0)), [](int x, int y) { tervalo::BlitGraph(x, y, g_graph, 0); });
}
BENCHMARK(BM_Graphics)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
