// theora_movie_test.cpp -- Theora movies as graphics: first frame, colours, picture region, handles, playing.
#include <gtest/gtest.h>

#include "engine/graphics/graph_record.h"
#include "file/kra_fixtures.h"
#include "movie/movie_fixture.h"
#include "engine/core/tracked_memory.h"
#include "engine/sound/sound_state.h"
#include "platform/kernel/clock.h"
#include "support/audio_output_wait.h"

namespace tervalo::testing {
namespace {

struct FlatCase {
  Yuv yuv;
  std::array<int, 3> rgb;
};

TEST_F(MovieTest, ReadGraphFileShowsTheFirstFlatFrame) {
  const FlatCase cases[] = {{{16, 128, 128}, {0, 0, 0}},    {{235, 128, 128}, {254, 254, 254}},
                            {{255, 128, 128}, {255, 255, 255}}, {{81, 90, 240}, {254, 0, 0}},
                            {{0, 0, 0}, {0, 135, 0}}};
  for (const FlatCase& c : cases) {
    // Frame 1 differs, so a graphic showing anything but frame 0 is caught.
    MovieSpec spec;
    spec.frames = 2;
    std::string path = Write("flat.ogv", MakeTheoraMovie(spec, Flat([&](int f) { return f == 0 ? c.yuv : Yuv{128, 128, 128}; })));
    int graph = ReadGraphFile(path.c_str(), 0);
    ASSERT_GE(graph, 0);
    EXPECT_EQ(LookupGraphRecord(graph)->width, 32);
    EXPECT_EQ(LookupGraphRecord(graph)->height, 32);
    ASSERT_EQ(BlitGraph(0, 0, graph, 0), 0);
    for (auto [x, y] : {std::pair{0, 0}, {31, 0}, {0, 31}, {17, 9}}) EXPECT_EQ(GraphRgb(graph, x, y), c.rgb) << int(c.yuv[0]);
    ASSERT_EQ(ReleaseGraph(graph, 0), 0);
  }
}

// A 100 x 60 picture inside a 112 x 64 coded frame, top half red and bottom half grey.
TEST_F(MovieTest, PictureRegionIsHonoured) {
  MovieSpec spec;
  spec.width = 100;
  spec.height = 60;
  spec.pic_x = 6;
  spec.pic_y = 2;
  std::string path = Write("region.ogv", MakeTheoraMovie(spec, [](int, int y, int) {
                             return y < 30 ? Yuv{81, 90, 240} : Yuv{235, 128, 128};
                           }));
  int width = 0, height = 0;
  int movie = OpenMovie(path.c_str(), &width, &height, 0);
  ASSERT_GE(movie, 0);
  EXPECT_EQ(width, 100);
  EXPECT_EQ(height, 60);
  ASSERT_EQ(DisposeMovie(movie), 0);
  int graph = ReadGraphFile(path.c_str(), 0);
  ASSERT_GE(graph, 0);
  ASSERT_EQ(BlitGraph(0, 0, graph, 0), 0);
  // Lossy coding blurs the edge between the halves a little: within 3 of the flat colours.
  const std::array<int, 3> red{254, 0, 0}, grey{254, 254, 254};
  for (auto [x, y, expected] : {std::tuple{0, 0, red}, {99, 27, red}, {50, 0, red}, {0, 59, grey}, {99, 33, grey}}) {
    std::array<int, 3> got = GraphRgb(graph, x, y);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], expected[i], 3) << x << "," << y;
  }
  ReleaseGraph(graph, 0);
}

TEST_F(MovieTest, HandlesCountCheckValuesAndRefuseTheHundredAndFirst) {
  std::string path = Write("one.ogv", MakeTheoraMovie(MovieSpec{}, Flat([](int) { return Yuv{16, 128, 128}; })));
  std::vector<int> movies;
  g_MovieState.next_check = 0;  // as in a fresh process
  for (int i = 0; i < MOVIE_HANDLE_MAX; ++i) {
    movies.push_back(OpenMovie(path.c_str(), nullptr, nullptr, 0));
    ASSERT_GE(movies.back(), 0);
  }
  EXPECT_EQ(movies[0], 0x18000000);
  EXPECT_EQ(movies[1], 0x18010001);
  EXPECT_EQ(OpenMovie(path.c_str(), nullptr, nullptr, 0), -1);
  ASSERT_EQ(DisposeMovie(movies[5]), 0);
  int again = OpenMovie(path.c_str(), nullptr, nullptr, 0);
  EXPECT_EQ(again & 0xFFFF, 5);
  EXPECT_NE(again, movies[5]);
  EXPECT_EQ(GetMovieRecord(movies[5]), nullptr);
  EXPECT_EQ(DisposeMovie(movies[5]), -1);
  EXPECT_EQ(RefreshMovieFrame(movies[5], 0), 0);
  // No overlay is ever armed: placing one does nothing.
  EXPECT_EQ(PlaceMovieOverlay(10, 10, 2, again, 1), 0);
  EXPECT_EQ(GetMovieRecord(again)->overlay_place[2], 0);
  EXPECT_EQ(PlaceMovieOverlay(10, 10, 2, movies[5], 1), -1);
  movies[5] = again;
  for (int m : movies) ASSERT_EQ(DisposeMovie(m), 0);
  EXPECT_EQ(g_MovieState.live_count, 0);
}

// Frame f is flat with Y = 20 + 2f, so the frame shown is read from the grey level.
int FrameOfGrey(int grey) {
  // (Y - 16) x 1.164, truncated: invert by search.
  for (int f = 0; f < 100; ++f) {
    int y = 20 + 2 * f;
    if ((19070 * (y - 16)) / 16384 == grey) return f;
  }
  return -1;
}

class MoviePlayTest : public MovieTest {
 protected:
  int OpenPlaying(int frames, int fps, bool loop, bool vorbis = false) {
    MovieSpec spec;
    spec.width = spec.height = 16;
    spec.frames = frames;
    spec.fps = fps;
    spec.vorbis = vorbis;
    std::string path = Write("play.ogv", MakeTheoraMovie(spec, Flat([](int f) {
                                                            return Yuv{static_cast<uint8_t>(20 + 2 * f), 128, 128};
                                                          })));
    int graph = ReadGraphFile(path.c_str(), 0);
    EXPECT_GE(graph, 0);
    movie_ = LookupGraphRecord(graph)->movie_handle;
    MovieRecord* record = GetMovieRecord(movie_);
    record->play_word = loop ? 3 : 1;
    record->resume = 1;
    // The track's play time counts what the output renders once it plays: nothing left from before.
    if (vorbis) WaitOutputCaughtUp();
    ResumeAllMovies();
    return graph;
  }
  int Shown(int graph) {
    EXPECT_EQ(BlitGraph(0, 0, graph, 0), 0);
    return FrameOfGrey(GraphRgb(graph, 5, 5)[0]);
  }
  int movie_ = -1;
};

TEST_F(MoviePlayTest, LoopedWithoutSoundFollowsTheClockModuloTheTotal) {
  int graph = OpenPlaying(100, 10, true);
  // Elapsed milliseconds and the frame due: floor(t x fps) mod total; the jump from 90 to 2 wraps the
  // current frame past the decoder's stock. Past 35.8 minutes the microseconds no longer fit an int.
  const std::pair<int, int> steps[] = {{0, 0},      {99, 0},     {100, 1},    {1950, 19},       {9000, 90},
                                       {10250, 2},  {10300, 3},  {25050, 50}, {2400130, 1}};
  int64_t clock = 0;
  for (auto [t, frame] : steps) {
    platform::AdvanceVirtualClock(static_cast<uint32_t>(t - clock));
    clock = t;
    EXPECT_EQ(Shown(graph), frame) << t;
    EXPECT_EQ(GetTheoraFramePosition(GetMovieRecord(movie_)->decoder), frame);
  }
  EXPECT_EQ(GetMovieRecord(movie_)->stopped, 0);
  ReleaseGraph(graph, 0);
}

TEST_F(MoviePlayTest, UnloopedHoldsTheLastFrameThenStops) {
  int graph = OpenPlaying(12, 10, false);
  platform::AdvanceVirtualClock(550);
  EXPECT_EQ(Shown(graph), 5);
  platform::AdvanceVirtualClock(5000);
  EXPECT_EQ(Shown(graph), 11);
  MovieRecord* record = GetMovieRecord(movie_);
  EXPECT_EQ(record->stopped, 0);
  EXPECT_EQ(Shown(graph), 11);
  EXPECT_EQ(record->stopped, 1);
  EXPECT_EQ(record->resume, 0);
  ReleaseGraph(graph, 0);
}

TEST_F(MoviePlayTest, WithSoundFollowsThePlayTime) {
  // The track is loaded as a stream sound of the file, Vorbis only; the caller's settings come back.
  SetSoundStoreMode(SOUND_STORE_PCM);
  SetSoundDecoderMask(DECODER_MASK_DSHOW);
  int graph = OpenPlaying(20, 10, false, true);
  EXPECT_EQ(GetSoundStoreMode(), SOUND_STORE_PCM);
  EXPECT_EQ(GetSoundDecoderMask(), DECODER_MASK_DSHOW);
  SetSoundDecoderMask(0);
  MovieRecord* record = GetMovieRecord(movie_);
  ASSERT_NE(record->sound, -1);
  EXPECT_EQ(GetSoundRecord(record->sound)->kind, 1);
  for (int step = 0; step < 4; ++step) {
    platform::AdvanceVirtualClock(330);
    WaitOutputCaughtUp();
    int shown = Shown(graph);
    int64_t due = static_cast<int64_t>(GetSoundHandlePlayTime(record->sound)) * 1000 * 10 / 1000000;
    // The track really plays: a track that had ended at once would read 0 here, or fall back to 0 later.
    EXPECT_EQ(due, (step + 1) * 33 / 10);
    EXPECT_EQ(shown, std::min<int64_t>(due, 19));
  }
  ReleaseGraph(graph, 0);
}

TEST_F(MoviePlayTest, SuspendKeepsTheFrameAndResumeGoesOnFromIt) {
  int graph = OpenPlaying(50, 10, true);
  platform::AdvanceVirtualClock(730);
  EXPECT_EQ(Shown(graph), 7);
  SuspendAllMovies();
  platform::AdvanceVirtualClock(2000);
  EXPECT_EQ(Shown(graph), 7);
  ResumeAllMovies();
  platform::AdvanceVirtualClock(300);
  EXPECT_EQ(Shown(graph), 10);
  ReleaseGraph(graph, 0);
}

// The decode thread reads the archive's file while the main thread reads another entry of it.
TEST_F(MoviePlayTest, FromAnArchiveSharesNoFilePositionWithTheMainThread) {
  MovieSpec spec;
  spec.width = spec.height = 16;
  spec.frames = 60;
  std::vector<uint8_t> movie = MakeTheoraMovie(spec, Flat([](int f) { return Yuv{static_cast<uint8_t>(20 + 2 * f), 128, 128}; }));
  std::string other = file_test::Pattern(300000, 5);
  KraWriteOptions stored;
  stored.packed = 0;
  Write("clips.kra", file_test::MakeImage({file_test::File("play.ogv", std::string(movie.begin(), movie.end())),
                                           file_test::File("other.bin", other)}, stored));
  int graph = ReadGraphFile((folder_ + "/clips/play.ogv").c_str(), 0);
  ASSERT_GE(graph, 0);
  movie_ = LookupGraphRecord(graph)->movie_handle;
  GetMovieRecord(movie_)->play_word = 3;
  GetMovieRecord(movie_)->resume = 1;
  ResumeAllMovies();
  std::string path = folder_ + "/clips/other.bin";
  std::string got(other.size(), '\0');
  for (int step = 1; step <= 12; ++step) {
    FileHandle file = OpenFileHandle(path.c_str(), 0, 1, 0);
    ASSERT_NE(file, 0u);
    for (size_t at = 0; at < other.size(); at += 4096)
      ReadFileHandle(&got[at], 1, static_cast<unsigned>(std::min<size_t>(4096, other.size() - at)), file);
    CloseFileHandle(file);
    EXPECT_TRUE(got == other) << step;
    platform::AdvanceVirtualClock(470);
    EXPECT_EQ(Shown(graph), (step * 47 / 10) % 60) << step;
  }
  ReleaseGraph(graph, 0);
}

TEST_F(MovieTest, ClosingLeavesNoThreadAndNoMemory) {
  int threads = ThreadCount();
  int blocks = GetTrackedMemoryBlockCount();
  MovieSpec spec;
  spec.frames = 30;
  spec.vorbis = true;
  std::string path = Write("closing.ogv", MakeTheoraMovie(spec, Flat([](int f) { return Yuv{static_cast<uint8_t>(20 + f), 128, 128}; })));
  int graph = ReadGraphFile(path.c_str(), 0);
  ASSERT_GE(graph, 0);
  EXPECT_GT(ThreadCount(), threads);
  ASSERT_EQ(ReleaseGraph(graph, 0), 0);
  EXPECT_EQ(ThreadCount(), threads);
  EXPECT_EQ(g_MovieState.live_count, 0);
  EXPECT_EQ(GetTrackedMemoryBlockCount(), blocks);
  ShutDownEngine();
  std::ifstream in(folder_ + "/Log.txt", std::ios::binary);
  std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(log.find("Alloc num:0"), std::string::npos);
}

}  // namespace
}  // namespace tervalo::testing
