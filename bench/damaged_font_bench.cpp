// damaged_font_bench.cpp -- text in a face whose head.unitsPerEm was damaged (2048 -> 16) against the same face
// whole, on the same draws: random Shift-JIS text at size 33, and runs over the sizes from -256 to 4096; and
// the random text in a face whose measures shrank with its em (only its outlines oversized).
#include <benchmark/benchmark.h>
#include <time.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>

#include "bench/headless_engine.h"
#include "engine/font/font.h"
#include "engine/font/font_state.h"
#include "engine/graphics/draw_target.h"
#include "engine/tervalo.h"
#include "platform/font/gdi_font.h"
#include "tests/platform/font_files.h"

namespace {

const char kFontFile[] = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";

// The faces, each alone in a folder of its own for the whole program.
struct Faces {
  tervalo::testing::FontFolder good;
  tervalo::testing::FontFolder damaged;
  tervalo::testing::FontFolder measures_too;
  bool ready = false;
  Faces() {
    std::string known = tervalo::testing::ReadFileText(kFontFile);
    std::string broken = tervalo::testing::WithUnitsPerEm(known, 16, false);
    ready = !known.empty() && !broken.empty();
    good.Write("ipag.ttf", known);
    damaged.Write("ipag.ttf", broken);
    measures_too.Write("ipag.ttf", tervalo::testing::WithUnitsPerEm(known, 16, true));
  }
};

Faces& TheFaces() {
  static Faces faces;
  return faces;
}

// Characters of the double-byte Shift-JIS rows (some codes unassigned: they draw the missing glyph).
std::string RandomShiftJis(int characters, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> lead(0, 0x9F - 0x81 + 0xEF - 0xE0);
  std::uniform_int_distribution<int> trail(0, 0x7E - 0x40 + 0xFC - 0x80);
  std::string text;
  for (int i = 0; i < characters; ++i) {
    int l = lead(random);
    int t = trail(random);
    text += static_cast<char>(l <= 0x9F - 0x81 ? 0x81 + l : 0xE0 + l - (0x9F - 0x81 + 1));
    text += static_cast<char>(t <= 0x7E - 0x40 ? 0x40 + t : 0x80 + t - (0x7E - 0x40 + 1));
  }
  return text;
}

// Seconds of each run, by draws and face, for the table at the end.
std::map<std::string, double> g_seconds;

double Seconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

enum Face { kGood, kDamaged, kMeasuresToo };

const char* FaceName(int face) { return face == kGood ? "good" : "damaged"; }

int MakeFont(int face, int size, int style) {
  const Faces& f = TheFaces();
  const tervalo::testing::FontFolder& folder = face == kGood ? f.good : face == kDamaged ? f.damaged : f.measures_too;
  tervalo::platform::UseFontFolderOnly(folder.path().c_str());
  return tervalo::CreateFontToHandle("IPAGothic", size, -1, style, -1, -1, 0, -1, -1);
}

// Three draws of 5,000 random characters at size 33, each rasterising nearly every character afresh.
void BM_RandomText(benchmark::State& state, int face, int style) {
  bench::StartHeadlessEngineOnce();
  const std::string texts[] = {RandomShiftJis(5000, 1), RandomShiftJis(5000, 2), RandomShiftJis(5000, 3)};
  uint32_t white = tervalo::PackScreenColor(255, 255, 255);
  for (auto _ : state) {
    double begin = Seconds();
    int font = MakeFont(face, 33, style);
    if (font < 0) state.SkipWithError("no font");
    for (const std::string& text : texts) tervalo::DrawFontString(0, 0, text.c_str(), white, font, 0, 0);
    tervalo::DestroyFont(font);
    std::string run = face == kMeasuresToo ? "random text, 33, measures shrunk too"
                      : style == 0       ? "random text, 33"
                                         : "random text, 33, grey";
    g_seconds[run + " " + FaceName(face)] = Seconds() - begin;
  }
}
BENCHMARK_CAPTURE(BM_RandomText, good, kGood, 0)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_RandomText, damaged, kDamaged, 0)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_RandomText, good_grey, kGood, tervalo::FONT_STYLE_GRAYSCALE)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_RandomText, damaged_grey, kDamaged, tervalo::FONT_STYLE_GRAYSCALE)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_RandomText, measures_too_damaged, kMeasuresToo, 0)->Iterations(1)->Unit(benchmark::kSecond);

// Runs over sizes: cell heights -1 (the default, 16) to 256, every one; cell heights 272 to 4096, every 16th
// (each costs the same in both faces, and every one would take minutes); em heights (negative sizes) -2 to
// -256. For each size: a font made, a short text drawn, the font destroyed.
struct SizeRun {
  const char* name;
  int first, last, step;
};

const SizeRun kSmallCells{"cell heights -1..256", -1, 256, 1};
const SizeRun kLargeCells{"cell heights 272..4096", 272, 4096, 16};
const SizeRun kEmHeights{"em heights -2..-256", -2, -256, -1};

void BM_Sizes(benchmark::State& state, int face, const SizeRun& run) {
  bench::StartHeadlessEngineOnce();
  uint32_t white = tervalo::PackScreenColor(255, 255, 255);
  for (auto _ : state) {
    double begin = Seconds();
    for (int size = run.first; run.step > 0 ? size <= run.last : size >= run.last; size += run.step) {
      int font = MakeFont(face, size, 0);
      tervalo::DrawFontString(0, 0, "A\x82\xa0\x8a\xbf", white, font, 0, 0);  // A, a kana, a kanji
      tervalo::DestroyFont(font);
    }
    g_seconds[std::string(run.name) + " " + FaceName(face)] = Seconds() - begin;
  }
}
BENCHMARK_CAPTURE(BM_Sizes, small_cells_good, kGood, kSmallCells)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Sizes, small_cells_damaged, kDamaged, kSmallCells)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Sizes, large_cells_good, kGood, kLargeCells)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Sizes, large_cells_damaged, kDamaged, kLargeCells)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Sizes, em_heights_good, kGood, kEmHeights)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Sizes, em_heights_damaged, kDamaged, kEmHeights)->Iterations(1)->Unit(benchmark::kSecond);

void PrintTable() {
  std::printf("\n| draws | good face | damaged em | damaged / good |\n|---|---|---|---|\n");
  const char* runs[] = {"random text, 33", "random text, 33, grey", "random text, 33, measures shrunk too",
                        kSmallCells.name, kLargeCells.name, kEmHeights.name};
  for (const char* run : runs) {
    // The face with its measures shrunk too is set against the same sound face's draws.
    bool shrunk = std::string(run).find("measures") != std::string::npos;
    double good = g_seconds[std::string(shrunk ? "random text, 33" : run) + " good"];
    double damaged = g_seconds[std::string(run) + " damaged"];
    if (good <= 0 || damaged <= 0) continue;
    std::printf("| %s | %.2f s | %.2f s | %.2f |\n", run, good, damaged, damaged / good);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (!TheFaces().ready) {
    std::fprintf(stderr, "damaged_font_bench: %s cannot be read (fonts-ipafont-gothic)\n", kFontFile);
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  PrintTable();
  tervalo::platform::UseFontFolderOnly(nullptr);
  tervalo::ShutDownEngine();
  benchmark::Shutdown();
  return 0;
}
