// movie_device_test.cpp -- a movie graphic on the device path shows the same frames as on the software path.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/graphics/graph_record.h"
#include "engine/movie/movie.h"
#include "platform/kernel/clock.h"
#include "support/theora_fixture.h"
#include "tests/graphics/both_paths.h"

namespace tervalo::testing {
namespace {

class MovieDeviceTest : public BothPathsTest {};

// Frame 0 when opened, then frame 3 after 0.3 s of play: each new frame reaches the one texture.
TEST_F(MovieDeviceTest, FramesEqualTheSoftwarePath) {
  movie_fixtures::MovieSpec spec;
  spec.width = 24;
  spec.height = 16;
  spec.frames = 8;
  std::vector<uint8_t> bytes = movie_fixtures::MakeTheoraMovie(spec, [](int x, int y, int f) {
    return movie_fixtures::Yuv{static_cast<uint8_t>(30 + 20 * f), static_cast<uint8_t>(x < 12 ? 90 : 160),
                               static_cast<uint8_t>(y < 8 ? 200 : 110)};
  });
  auto draw = [&] {
    std::string path = folder_ + "/clip.ogv";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    int graph = ReadGraphFile(path.c_str(), 0);
    ASSERT_GE(graph, 0);
    ASSERT_EQ(ClearDrawTarget(nullptr), 0);
    ASSERT_EQ(BlitGraph(2, 2, graph, 0), 0);
    MovieRecord* movie = GetMovieRecord(LookupGraphRecord(graph)->movie_handle);
    movie->play_word = 3;
    movie->resume = 1;
    ResumeAllMovies();
    platform::AdvanceVirtualClock(300);
    ASSERT_EQ(BlitGraph(30, 20, graph, 0), 0);
    ASSERT_EQ(PresentScreen(), 0);
    ReleaseGraph(graph, 0);
  };
  Frame software;
  Frame hardware;
  ASSERT_NO_FATAL_FAILURE(RunBoth(64, 48, 32, 32, draw, &software, &hardware));
  FrameDifference d = Compare(software, hardware, 32);
  EXPECT_EQ(d.most, 0) << "at " << d.x << "," << d.y << ": " << std::hex << software.At(d.x, d.y) << " vs "
                       << hardware.At(d.x, d.y);
  EXPECT_NE(software.At(3, 3), software.At(31, 21));  // the two blits show different frames
}

}  // namespace
}  // namespace tervalo::testing
