// image_bench.cpp -- ConvertPixelRect's dedicated and general paths against pixman's format conversion, and
// DXT expansion, on a 512 x 384 screen-sized image.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstring>
#include <vector>

#include "engine/core/tracked_memory.h"
#include "engine/image/convert_pixels.h"
#include "engine/image/graph_image.h"

namespace {

constexpr int kWidth = 512;
constexpr int kHeight = 384;

// The layout is built from a bit depth and channel masks, with zero passed as the alpha mask for
// formats without alpha.
tervalo::ColorLayout Masks(int bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  tervalo::ColorLayout l{};
  tervalo::MakeColorLayoutFromMasks(&l, bits, r, g, b, a);
  return l;
}

std::vector<uint32_t> SourcePixels() {
  std::vector<uint32_t> p(kWidth * kHeight);
  // The multiply wraps modulo 2^32, so neighbouring pixels differ in every channel.
  for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint32_t>(i * 2654435761u);
  return p;
}

void ConvertWithEngine(benchmark::State& state, const tervalo::ColorLayout& dl, const tervalo::ColorLayout& sl) {
  std::vector<uint32_t> src = SourcePixels();
  std::vector<uint32_t> dst(kWidth * kHeight);
  tervalo::RECT rect = {0, 0, kWidth, kHeight};
  // Pitches come from bytes per pixel: 512 * 4 = 2048 for 32-bit layouts and 512 * 2 = 1024 for
  // RGB565. Both vectors hold 4 bytes per pixel, enough for either.
  int src_pitch = kWidth * sl.bytes_per_pixel, dst_pitch = kWidth * dl.bytes_per_pixel;
  for (auto _ : state) {
    // Converts the full 512 x 384 rect; every other argument stays zero or null.
    tervalo::ConvertPixelRect(reinterpret_cast<uint8_t*>(dst.data()), dst_pitch, &dl,
                              reinterpret_cast<uint8_t*>(src.data()), src_pitch, &sl, nullptr, 0, nullptr, 0, 0,
                              &rect, 0, 0, 0, 0, 0, 0, 0, 0);
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void ConvertWithPixman(benchmark::State& state, pixman_format_code_t df, int dbytes, pixman_format_code_t sf,
                       int sbytes) {
  std::vector<uint32_t> src = SourcePixels();
  std::vector<uint32_t> dst(kWidth * kHeight);
  // pixman wraps the existing vectors as image bits with byte strides, so both paths read and
  // write the same memory.
  pixman_image_t* s = pixman_image_create_bits(sf, kWidth, kHeight, src.data(), kWidth * sbytes);
  pixman_image_t* d = pixman_image_create_bits(df, kWidth, kHeight, dst.data(), kWidth * dbytes);
  for (auto _ : state) {
    // PIXMAN_OP_SRC replaces the destination with the converted source, a plain format conversion
    // with no blending.
    pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, d, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
    benchmark::DoNotOptimize(dst.data());
  }
  pixman_image_unref(s);
  pixman_image_unref(d);
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

// The dedicated loop the software screen uses: XRGB8888 to RGB565.
void BM_EngineXrgbTo565(benchmark::State& state) {
  // RGB565 masks: 0xF800 is 5 red bits, 0x7E0 is 6 green bits and 0x1F is 5 blue bits.
  ConvertWithEngine(state, Masks(16, 0xF800, 0x7E0, 0x1F, 0), Masks(32, 0xFF0000, 0xFF00, 0xFF, 0));
}
BENCHMARK(BM_EngineXrgbTo565);

void BM_PixmanXrgbTo565(benchmark::State& state) {
  ConvertWithPixman(state, PIXMAN_r5g6b5, 2, PIXMAN_x8r8g8b8, 4);
}
BENCHMARK(BM_PixmanXrgbTo565);

// The general per-pixel path: RGB565 widened into ARGB8888.
void BM_Engine565ToArgbGeneral(benchmark::State& state) {
  ConvertWithEngine(state, Masks(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000), Masks(16, 0xF800, 0x7E0, 0x1F, 0));
}
BENCHMARK(BM_Engine565ToArgbGeneral);

void BM_Pixman565ToArgb(benchmark::State& state) {
  ConvertWithPixman(state, PIXMAN_a8r8g8b8, 4, PIXMAN_r5g6b5, 2);
}
BENCHMARK(BM_Pixman565ToArgb);

void BM_DxtExpand(benchmark::State& state) {
  // 16 bytes for each 4 x 4 block: 128 x 96 blocks make 196,608 bytes. Filling with i * 131 gives
  // every block different bytes.
  std::vector<uint8_t> blocks(static_cast<size_t>(kWidth / 4) * (kHeight / 4) * 16);
  for (size_t i = 0; i < blocks.size(); ++i) blocks[i] = static_cast<uint8_t>(i * 131);
  for (auto _ : state) {
    tervalo::GraphImage img{};
    tervalo::MakeArgb8ColorLayout(&img.layout);
    // The block_compression value comes straight from the registered arguments, 1 and 5.
    img.layout.block_compression = static_cast<int>(state.range(0));
    img.width = kWidth;
    img.height = kHeight;
    // A fresh copy is made every iteration, so each expansion starts from packed data. The
    // allocation, copy and FreeGraphImage all fall inside the timing.
    img.pixels = static_cast<uint8_t*>(tervalo::AllocTrackedMemory(static_cast<int64_t>(blocks.size()), "", 0));
    std::memcpy(img.pixels, blocks.data(), blocks.size());
    tervalo::DecompressGraphImageBlocks(&img);
    benchmark::DoNotOptimize(img.pixels);
    tervalo::FreeGraphImage(&img);
  }
  // Counts output pixels: 512 * 384 = 196,608 per iteration.
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_DxtExpand)->Arg(1)->Arg(5);

}  // namespace
BENCHMARK_MAIN();
