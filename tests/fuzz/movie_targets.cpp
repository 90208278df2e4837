// movie_targets.cpp -- the Theora movie reader (headers, page index, the decode thread, frames stepped and
// sought), with seeds made by the movie tests' encoder.
#include "engine/file/file_table.h"
#include "engine/movie/theora_decoder.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/fuzz/memory_file_table.h"
#include "tests/support/theora_fixture.h"

namespace tervalo::fuzz {

void RunTheoraMovie(const uint8_t* data, size_t size) {
  MemoryInputFiles files(data, size);
  FileHandle file = OpenFileForRead(kMemoryInputPath, 0);
  if (file == 0) return;
  // A small stock: the wrap of the frame window is reached in a few steps.
  TheoraDecoder* decoder = OpenTheoraStream(&g_FileFunctionTable, file, 3);
  if (decoder != nullptr) {
    for (int step : {1, 2, 5, 1}) {
      AdvanceTheoraFrame(decoder, step);
      FetchTheoraFrame(decoder, 1, 0);
    }
    RequestTheoraSeek(decoder, 1);
    FetchTheoraFrame(decoder, 1, 0);
    CloseTheoraStream(decoder);
  }
  CloseFileHandle(file);
}

std::vector<Bytes> MovieSeeds() {
  using namespace movie_fixtures;
  std::vector<Bytes> out;
  MovieSpec small;
  small.width = small.height = 16;
  small.frames = 10;
  small.keyframe_interval = 4;
  out.push_back(MakeTheoraMovie(small, [](int x, int y, int f) {
    return Yuv{static_cast<uint8_t>(16 + x * 8 + f), static_cast<uint8_t>(100 + y), 128};
  }));
  MovieSpec region;
  region.width = 20;
  region.height = 12;
  region.pic_x = 2;
  region.pic_y = 2;
  region.frames = 3;
  out.push_back(MakeTheoraMovie(region, Flat([](int f) { return Yuv{static_cast<uint8_t>(40 * f), 90, 240}; })));
  MovieSpec sound;
  sound.width = sound.height = 16;
  sound.frames = 4;
  sound.vorbis = true;
  out.push_back(MakeTheoraMovie(sound, Flat([](int f) { return Yuv{static_cast<uint8_t>(30 + f), 128, 128}; })));
  return out;
}

}  // namespace tervalo::fuzz
