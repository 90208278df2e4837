// file_bench.cpp -- the file layer against the C library and zlib: opens, round-map scans and unpacking.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/file/arc_file.h"
#include "engine/file/kra_writer.h"
#include "engine/file/scan_formatted.h"

namespace {

// Data that packs about as well as game assets: runs, repeats and noise.
std::string AssetLikeBytes(size_t size) {
  // 256-byte stretches where (i / 256) % 3 == 0 are noise from the generator; the others repeat
  // the ten-character word, shifted by 0 to 2 every 4096 bytes. For example, bytes 0 to 255 are
  // noise, while byte 256 is 'u' ("tumblewick"[6] is 'w'; [256 % 10 = 6]).
  std::string s(size, '\0');
  unsigned x = 12345;
  for (size_t i = 0; i < size; ++i) {
    // Only the top byte is used, as the low bits of a power-of-two linear congruential generator
    // cycle quickly.
    x = x * 1103515245u + 12345u;
    s[i] = (i / 256) % 3 == 0 ? static_cast<char>(x >> 24) : static_cast<char>("tumblewick"[i % 10] + (i / 4096) % 3);
  }
  return s;
}

// 24 rows of 32 values 0 to 8, each followed by a space and each row ended by CRLF: 768 numbers,
// the count ScanMap and BM_FscanfRoundMap read.
std::string RoundMapText() {
  std::string text;
  for (int y = 0; y < 24; ++y) {
    for (int x = 0; x < 32; ++x) text += std::to_string((x + y) % 9) + " ";
    text += "\r\n";
  }
  return text;
}

// A scratch folder with data/maps/01.txt, and the same file inside pack.kra as pack/maps/01.txt.
struct Scratch {
  Scratch() {
    char pattern[] = "/tmp/tervalo_bench_XXXXXX";
    // mkdtemp rewrites the Xs inside pattern; folder keeps a copy before pattern goes out of
    // scope.
    folder = mkdtemp(pattern);
    std::string map = RoundMapText();
    std::string dir = folder + "/data/maps";
    std::system(("mkdir -p " + dir).c_str());
    FILE* f = std::fopen((dir + "/01.txt").c_str(), "wb");
    std::fwrite(map.data(), 1, map.size(), f);
    std::fclose(f);
    tervalo::KraWriteItem item;
    item.path = "maps/01.txt";
    item.data = map;
    std::vector<uint8_t> image;
    // Packs the same map text as the single item maps/01.txt with default options.
    tervalo::BuildKraImage({item}, tervalo::KraWriteOptions{}, &image, nullptr);
    f = std::fopen((folder + "/pack.kra").c_str(), "wb");
    std::fwrite(image.data(), 1, image.size(), f);
    std::fclose(f);
    // Every later open uses a relative path, so the working folder must be the scratch folder; the
    // program aborts otherwise.
    if (chdir(folder.c_str()) != 0) std::abort();
  }
  ~Scratch() { std::system(("rm -rf " + folder).c_str()); }
  std::string folder;
};

// Built on first use and destroyed at program exit, which removes the folder.
Scratch& GetScratch() {
  static Scratch scratch;
  return scratch;
}

void BM_UnpackKraBlock(benchmark::State& state) {
  const std::string data = AssetLikeBytes(1 << 20);
  // Packed once outside the loop, so only unpacking is timed.
  const std::vector<uint8_t> block = tervalo::PackKraBlock(reinterpret_cast<const uint8_t*>(data.data()), data.size());
  std::vector<uint8_t> out(data.size());
  for (auto _ : state) {
    benchmark::DoNotOptimize(tervalo::UnpackKraBlock(block.data(), static_cast<int64_t>(block.size()), out.data(),
                                                     static_cast<int64_t>(out.size())));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data.size()));
  // Packed size over original size: below 1 means the block is smaller.
  state.counters["ratio"] = static_cast<double>(block.size()) / static_cast<double>(data.size());
}
BENCHMARK(BM_UnpackKraBlock);

void BM_ZlibUncompress(benchmark::State& state) {
  const std::string data = AssetLikeBytes(1 << 20);
  // compressBound is the worst case; compress2 then overwrites packed_size with the real length,
  // which uncompress and the ratio use.
  uLongf packed_size = compressBound(data.size());
  std::vector<uint8_t> packed(packed_size);
  compress2(packed.data(), &packed_size, reinterpret_cast<const Bytef*>(data.data()), data.size(), 6);
  std::vector<uint8_t> out(data.size());
  for (auto _ : state) {
    // Reset each iteration, because uncompress replaces it with the byte count written.
    uLongf out_size = out.size();
    benchmark::DoNotOptimize(uncompress(out.data(), &out_size, packed.data(), packed_size));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data.size()));
  state.counters["ratio"] = static_cast<double>(packed_size) / static_cast<double>(data.size());
}
BENCHMARK(BM_ZlibUncompress);

void BM_PackKraBlock(benchmark::State& state) {
  const std::string data = AssetLikeBytes(1 << 20);
  for (auto _ : state) benchmark::DoNotOptimize(tervalo::PackKraBlock(reinterpret_cast<const uint8_t*>(data.data()), data.size()));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_PackKraBlock);

void ScanMap(benchmark::State& state, const char* path) {
  // Makes the scratch folder and changes into it before any relative open.
  GetScratch();
  for (auto _ : state) {
    tervalo::FileHandle h = tervalo::OpenFileForRead(path, 0);
    int sum = 0, cell = 0;
    for (int i = 0; i < 768; ++i) {
      tervalo::ScanFileFormatted(h, "%d", &cell);
      sum += cell;
    }
    tervalo::CloseFileHandle(h);
    benchmark::DoNotOptimize(sum);
  }
}

void BM_ScanRoundMapPlain(benchmark::State& state) { ScanMap(state, "data/maps/01.txt"); }
BENCHMARK(BM_ScanRoundMapPlain);

// No file exists on disk at this path; the map exists there only as maps/01.txt inside pack.kra.
void BM_ScanRoundMapArchive(benchmark::State& state) { ScanMap(state, "pack/maps/01.txt"); }
BENCHMARK(BM_ScanRoundMapArchive);

void BM_FscanfRoundMap(benchmark::State& state) {
  GetScratch();
  for (auto _ : state) {
    FILE* f = std::fopen("data/maps/01.txt", "rb");
    int sum = 0, cell = 0;
    for (int i = 0; i < 768; ++i) {
      // Adds a value only when fscanf converted one.
      if (std::fscanf(f, "%d", &cell) == 1) sum += cell;
    }
    std::fclose(f);
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_FscanfRoundMap);

}  // namespace

BENCHMARK_MAIN();
