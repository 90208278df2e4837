// present_bench.cpp -- the GDI stand-in's present of a 512 x 384 RGB565 screen: unscaled and doubled, against
// SDL2's own 565 -> 8888 conversion of the same screen; and its widening of RGB565 and XRGB8888 frames in each
// row-loop build.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "platform/backend.h"
#include "platform/gdi/screen_output.h"
#include "platform/kernel/row_loop_build.h"

namespace {

constexpr int kWidth = 512;
constexpr int kHeight = 384;

std::vector<uint16_t> MakeScreen() {
  std::vector<uint16_t> screen(static_cast<size_t>(kWidth) * kHeight);
  for (size_t i = 0; i < screen.size(); ++i) screen[i] = static_cast<uint16_t>(i * 2654435761u >> 16);
  return screen;
}

tervalo::platform::BITMAPINFO Info() {
  return tervalo::platform::MakeBitfieldsInfo(kWidth, -kHeight, 16, 0xF800, 0x07E0, 0x001F);
}

int g_window = 1;

namespace platform = tervalo::platform;

// Presents the screen through the headless window once an iteration; `scale` is the window's size over the
// screen's on each axis.
template <typename Present>
void RunPresent(benchmark::State& state, int scale, Present present) {
  platform::SetBackend(platform::Backend::Headless);
  std::vector<uint16_t> screen = MakeScreen();
  platform::BITMAPINFO info = Info();
  for (auto _ : state) {
    platform::HDC dc = platform::GetDC(&g_window);
    present(dc, screen.data(), &info);
    benchmark::DoNotOptimize(platform::GetLastPresentedPicture().pixels);
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight * scale * scale);
}

void BM_PresentUnscaled(benchmark::State& state) {
  RunPresent(state, 1, [](platform::HDC dc, const uint16_t* pixels, const platform::BITMAPINFO* info) {
    platform::SetDIBitsToDevice(dc, 0, 0, kWidth, kHeight, 0, 0, 0, kHeight, pixels, info, 0);
  });
}
BENCHMARK(BM_PresentUnscaled);

void BM_PresentDoubled(benchmark::State& state) {
  RunPresent(state, 2, [](platform::HDC dc, const uint16_t* pixels, const platform::BITMAPINFO* info) {
    platform::StretchDIBits(dc, 0, 0, kWidth * 2, kHeight * 2, 0, 0, kWidth, kHeight, pixels, info, 0,
                            platform::SRCCOPY);
  });
}
BENCHMARK(BM_PresentDoubled);

// The unscaled present of a 565 (bits 16) or XRGB8888 (bits 32) frame in one row-loop build (0 SSE2, 1 AVX2),
// the build in force put back after: the builds' widening loops side by side on one machine.
void BM_PresentBuild(benchmark::State& state) {
  const int bits = static_cast<int>(state.range(0));
  const auto build = state.range(1) == 0 ? platform::RowLoopBuild::kSse2 : platform::RowLoopBuild::kAvx2;
  const platform::RowLoopBuild before = platform::CurrentRowLoopBuild();
  if (!platform::UseRowLoopBuild(build)) {
    state.SkipWithError("the processor lacks this build");
    return;
  }
  platform::SetBackend(platform::Backend::Headless);
  std::vector<uint16_t> screen565 = MakeScreen();
  std::vector<uint32_t> screen32(screen565.size());
  for (size_t i = 0; i < screen32.size(); ++i) screen32[i] = screen565[i] * 0x9E3779B1u;
  const void* pixels = bits == 16 ? static_cast<const void*>(screen565.data()) : screen32.data();
  platform::BITMAPINFO info =
      bits == 16 ? Info() : platform::MakeBitfieldsInfo(kWidth, -kHeight, 32, 0xFF0000, 0xFF00, 0xFF);
  for (auto _ : state) {
    platform::HDC dc = platform::GetDC(&g_window);
    platform::SetDIBitsToDevice(dc, 0, 0, kWidth, kHeight, 0, 0, 0, kHeight, pixels, &info, 0);
    benchmark::DoNotOptimize(platform::GetLastPresentedPicture().pixels);
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
  platform::UseRowLoopBuild(before);
}
BENCHMARK(BM_PresentBuild)->ArgNames({"bits", "avx2"})->ArgsProduct({{16, 32}, {0, 1}});

void BM_SdlConvert565(benchmark::State& state) {
  std::vector<uint16_t> screen = MakeScreen();
  std::vector<uint32_t> out(static_cast<size_t>(kWidth) * kHeight);
  for (auto _ : state) {
    SDL_ConvertPixels(kWidth, kHeight, SDL_PIXELFORMAT_RGB565, screen.data(), kWidth * 2, SDL_PIXELFORMAT_RGB888,
                      out.data(), kWidth * 4);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_SdlConvert565);

}  // namespace

BENCHMARK_MAIN();
