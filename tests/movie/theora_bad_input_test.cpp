// theora_bad_input_test.cpp -- broken movie files: refused or played without a crash, hang or leak.
#include <gtest/gtest.h>

#include <random>

#include "engine/core/tracked_memory.h"
#include "engine/graphics/graph_record.h"
#include "movie/movie_fixture.h"
#include "platform/kernel/clock.h"
#include "support/vorbis_fixture.h"

namespace tervalo::testing {
namespace {

// Every test below goes through TryDecoder, which rewrites the same bad.ogv in the test's folder
// on each call.
class TheoraBadInputTest : public MovieTest {
 protected:
  // Opens the bytes straight with the decoder, walks a few frames and closes; true when it opened.
  bool TryDecoder(const std::vector<uint8_t>& bytes) {
    std::string path = Write("bad.ogv", bytes);
    FileHandle file = OpenFileHandle(path.c_str(), 0, 1, 0);
    // The file exists even when the bytes are empty or broken, so opening it should still succeed;
    // only the decoder may refuse.
    EXPECT_NE(file, 0u);
    TheoraDecoder* decoder = OpenTheoraStream(&g_FileFunctionTable, file, THEORA_STOCK_FRAMES);
    if (decoder != nullptr) {
      // Advancing and fetching at three growing steps makes a stream that did open decode past its
      // headers into the broken data.
      for (int step : {1, 3, 7}) {
        AdvanceTheoraFrame(decoder, step);
        FetchTheoraFrame(decoder, 1, 0);
      }
      CloseTheoraStream(decoder);
    }
    // The file handle is closed whether or not the decoder opened, so a refusal leaves no handle
    // behind.
    CloseFileHandle(file);
    return decoder != nullptr;
  }
};

std::vector<uint8_t> GoodMovie() {
  MovieSpec spec;
  // Frames vary across x and with f, and a keyframe every 4 of the 12 frames means cuts and
  // mutations also land in frames coded between keyframes.
  spec.width = spec.height = 16;
  spec.frames = 12;
  spec.keyframe_interval = 4;
  return MakeTheoraMovie(spec, [](int x, int y, int f) { return Yuv{static_cast<uint8_t>(16 + x * 8 + f), static_cast<uint8_t>(100 + y), 128}; });
}

TEST_F(TheoraBadInputTest, RefusedKinds) {
  // The tracked block count is compared at the end: each refusal must free whatever it allocated
  // before failing.
  int blocks = GetTrackedMemoryBlockCount();
  MovieSpec huge;
  huge.huge_header = true;
  std::vector<uint8_t> huge_movie = MakeTheoraMovie(huge, Flat([](int) { return Yuv{16, 128, 128}; }));
  std::vector<uint8_t> good = GoodMovie();
  // 4000 silent mono samples make a well-formed Ogg file that carries no Theora stream.
  std::vector<uint8_t> vorbis = audio_fixtures::EncodeVorbis(std::vector<int16_t>(4000, 0), 1, 22050);
  const std::pair<const char*, std::vector<uint8_t>> cases[] = {
      {"garbage", std::vector<uint8_t>(5000, 0x5A)},
      {"not Ogg", {'R', 'I', 'F', 'F', 0, 0}},
      {"empty", {}},
      {"only the capture pattern", {'O', 'g', 'g', 'S'}},
      {"first page only", std::vector<uint8_t>(good.begin(), good.begin() + 58)},
      {"huge picture", huge_movie},
      {"audio only", vorbis},
  };
  for (const auto& [name, bytes] : cases) EXPECT_FALSE(TryDecoder(bytes)) << name;
  EXPECT_EQ(GetTrackedMemoryBlockCount(), blocks);
}

// Headers intact and no frame: the movie opens, shows nothing and closes at once.
TEST_F(TheoraBadInputTest, NoFramesOpensAndShowsNothing) {
  std::vector<uint8_t> good = GoodMovie();
  MovieSpec empty_spec;
  empty_spec.frames = 0;
  std::vector<uint8_t> empty = MakeTheoraMovie(empty_spec, Flat([](int) { return Yuv{16, 128, 128}; }));
  std::string path = Write("empty.ogv", empty);
  int graph = ReadGraphFile(path.c_str(), 0);
  ASSERT_GE(graph, 0);
  int movie = LookupGraphRecord(graph)->movie_handle;
  // Play word 3 is the looped mode, as in the playing tests.
  GetMovieRecord(movie)->resume = 1;
  GetMovieRecord(movie)->play_word = 3;
  ResumeAllMovies();
  platform::AdvanceVirtualClock(500);
  EXPECT_EQ(BlitGraph(0, 0, graph, 0), 0);
  EXPECT_EQ(ReleaseGraph(graph, 0), 0);
}

TEST_F(TheoraBadInputTest, CutAndMutatedFilesNeverCrashOrLeak) {
  int blocks = GetTrackedMemoryBlockCount();
  std::vector<uint8_t> good = GoodMovie();
  ASSERT_TRUE(TryDecoder(good));
  // The stride is a fortieth of the size plus one: a 4000-byte movie gives cuts at 1, 102, 203 and
  // so on.
  for (size_t cut = 1; cut < good.size(); cut += good.size() / 40 + 1)
    TryDecoder(std::vector<uint8_t>(good.begin(), good.begin() + cut));
  // A fixed seed makes the 150 rounds repeatable; each replaces 1 to 8 random bytes, and the
  // result is ignored since only crashes, hangs and leaks matter.
  std::mt19937 random(16);
  for (int round = 0; round < 150; ++round) {
    std::vector<uint8_t> bad = good;
    int changes = 1 + static_cast<int>(random() % 8);
    for (int i = 0; i < changes; ++i) bad[random() % bad.size()] = static_cast<uint8_t>(random());
    TryDecoder(bad);
  }
  EXPECT_EQ(GetTrackedMemoryBlockCount(), blocks);
}

}  // namespace
}  // namespace tervalo::testing
