// font_bench.cpp -- text on the 512 x 384 software screen: a 32-character line drawn straight, outlined and
// through the work image, and glyphs rasterised into an emptied cache.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/headless_engine.h"
#include "engine/font/font.h"
#include "engine/font/screen_log.h"
#include "engine/font/glyph_cache.h"
#include "engine/graphics/draw_settings.h"
#include "engine/graphics/draw_target.h"
#include "engine/tervalo.h"

namespace {

const char kLine[] = "Tumblewick 0123456789 ROUND 9 HI";  // 32 characters

// The engine runs headless in a folder of its own for the whole program.
void StartEngine() { bench::StartHeadlessEngineOnce(); }

void DrawLines(benchmark::State& state, int font, int blend_mode, int parameter) {
  StartEngine();
  tervalo::ChangeBlendMode(blend_mode, parameter);
  uint32_t white = tervalo::PackScreenColor(255, 255, 255);
  for (auto _ : state) {
    for (int y = 0; y < 384; y += 16) tervalo::DrawFontString(0, y, kLine, white, font, 0, 0);
  }
  tervalo::ChangeBlendMode(tervalo::BLEND_MODE_NONE, 0);
  state.SetItemsProcessed(state.iterations() * 24 * 32);  // characters
}

void BM_TextStraight(benchmark::State& state) { DrawLines(state, (StartEngine(), tervalo::FetchDefaultFont()), 0, 0); }
BENCHMARK(BM_TextStraight);

void BM_TextOutlined(benchmark::State& state) {
  DrawLines(state, (StartEngine(), tervalo::g_ScreenLogState.font), 0, 0);
}
BENCHMARK(BM_TextOutlined);

void BM_TextThroughWorkImage(benchmark::State& state) {
  DrawLines(state, (StartEngine(), tervalo::FetchDefaultFont()), tervalo::BLEND_MODE_ALPHA, 128);
}
BENCHMARK(BM_TextThroughWorkImage);

void BM_GlyphsRasterised(benchmark::State& state) {
  StartEngine();
  int font = tervalo::FetchDefaultFont();
  for (auto _ : state) {
    tervalo::ResetGlyphCache(font);
    benchmark::DoNotOptimize(
        tervalo::RenderFontText(0, 0, 0, 0, 1, 1, kLine, 0, nullptr, nullptr, 1, font, 0, -1, 0, nullptr));
  }
  state.SetItemsProcessed(state.iterations() * 32);
}
BENCHMARK(BM_GlyphsRasterised);

}  // namespace

BENCHMARK_MAIN();
