// movie_bench.cpp -- the movie frame path: 4:2:0 planes to XRGB8888 with the fixed-point tables and the
// floating-point fallback, against SDL's own YV12 conversion, on a 640 x 480 frame.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/image/graph_image.h"
#include "engine/movie/yuv_tables.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

// One 640 x 480 frame in 4:2:0 form: full-size luma and 320 x 240 (76800-byte) chroma planes. The
// sequences keep luma within 16..235 and chroma within 16..239, so every conversion reads
// video-range input.
struct Frame {
  std::vector<uint8_t> y = std::vector<uint8_t>(kWidth * kHeight);
  std::vector<uint8_t> u = std::vector<uint8_t>(kWidth * kHeight / 4);
  std::vector<uint8_t> v = std::vector<uint8_t>(kWidth * kHeight / 4);
  Frame() {
    for (size_t i = 0; i < y.size(); ++i) y[i] = static_cast<uint8_t>(16 + (i * 7) % 220);
    for (size_t i = 0; i < u.size(); ++i) {
      u[i] = static_cast<uint8_t>(16 + (i * 13) % 224);
      v[i] = static_cast<uint8_t>(16 + (i * 5) % 224);
    }
  }
};

// Builds the conversion tables, then times the engine's conversion of one frame per iteration.
// With `full_chroma` false the half-size chroma planes go in as they are; with it true they are
// first widened to full size, so both runs see the same colours.
void EngineConversion(benchmark::State& state, bool full_chroma) {
  tervalo::BuildYuvConversionTables();
  Frame f;
  std::vector<uint8_t> u444, v444;
  tervalo::YuvPlanes planes{f.y.data(), f.u.data(), f.v.data(), kWidth, kHeight, kWidth, kWidth / 2, kHeight / 2, kWidth / 2};
  if (full_chroma) {
    // The same colours at full resolution take the floating-point path.
    u444.assign(f.y.size(), 0);
    v444.assign(f.y.size(), 0);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        // Each chroma sample covers a 2 x 2 block: pixel (5, 3) reads chroma index 1 * 320 + 2 =
        // 322.
        u444[y * kWidth + x] = f.u[(y / 2) * (kWidth / 2) + x / 2];
        v444[y * kWidth + x] = f.v[(y / 2) * (kWidth / 2) + x / 2];
      }
    // The chroma numbers now equal the luma ones, where the 4:2:0 planes above gave half of each.
    planes = {f.y.data(), u444.data(), v444.data(), kWidth, kHeight, kWidth, kWidth, kHeight, kWidth};
  }
  tervalo::GraphImage image{};
  tervalo::CreateXrgb8GraphImage(kWidth, kHeight, &image);
  for (auto _ : state) {
    tervalo::ConvertYuvToImage(planes, &image);
    benchmark::DoNotOptimize(image.pixels);
  }
  // One item per output pixel: 307200 per iteration.
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
  tervalo::FreeGraphImage(&image);
}

void BM_Tables420(benchmark::State& state) { EngineConversion(state, false); }
void BM_Float444(benchmark::State& state) { EngineConversion(state, true); }

// SDL's YV12 layout is the Y plane, then V, then U, so V is appended before U; the pitch given is
// the Y plane's, and the output has 4 bytes a pixel. BT.601 is chosen for SDL's YUV conversion
// before timing.
void BM_SdlYv12(benchmark::State& state) {
  Frame f;
  std::vector<uint8_t> planar(f.y);
  planar.insert(planar.end(), f.v.begin(), f.v.end());
  planar.insert(planar.end(), f.u.begin(), f.u.end());
  std::vector<uint8_t> out(kWidth * kHeight * 4);
  SDL_SetYUVConversionMode(SDL_YUV_CONVERSION_BT601);
  for (auto _ : state) {
    SDL_ConvertPixels(kWidth, kHeight, SDL_PIXELFORMAT_YV12, planar.data(), kWidth, SDL_PIXELFORMAT_ARGB8888,
                      out.data(), kWidth * 4);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

BENCHMARK(BM_Tables420);
BENCHMARK(BM_Float444);
BENCHMARK(BM_SdlYv12);

}  // namespace

BENCHMARK_MAIN();
