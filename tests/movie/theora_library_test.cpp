// theora_library_test.cpp -- Ogg movies on a machine without libtheora: they fail, saying which library is missing.
#include <gtest/gtest.h>

#include "movie/movie_fixture.h"
#include "engine/core/tracked_memory.h"
#include "engine/movie/theora_api.h"
#include "support/file_bytes.h"

namespace tervalo::testing {
namespace {

constexpr const char* kAbsent = "libtervalo-absent-theora.so.0";

// A soname that does not exist stands for the missing library; TearDown gives the real one back.
class NoTheoraTest : public MovieTest {
 protected:
  void TearDown() override {
    SetTheoraSonameForTests(nullptr);
    MovieTest::TearDown();
  }

  static size_t Count(const std::string& text, const std::string& piece) {
    size_t count = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++count;
    return count;
  }
};

TEST_F(NoTheoraTest, OggMoviesFailWithOneLineNamingTheLibraryAndWorkOnceItIsBack) {
  std::string path = Write("absent.ogv", MakeTheoraMovie(MovieSpec{}, Flat([](int) { return Yuv{81, 90, 240}; })));
  int blocks = GetTrackedMemoryBlockCount();
  SetTheoraSonameForTests(kAbsent);
  // Neither way in hands the file on to another decoder: both give the engine's failure.
  EXPECT_EQ(OpenMovie(path.c_str(), nullptr, nullptr, 0), -1);
  EXPECT_EQ(ReadGraphFile(path.c_str(), 0), -1);
  EXPECT_EQ(g_MovieState.live_count, 0);
  EXPECT_EQ(GetTrackedMemoryBlockCount(), blocks);
  std::string log = test_support::ReadLogIn(folder_);
  const std::string line = std::string(kAbsent) + " could not be loaded: ";
  EXPECT_EQ(Count(log, line), 2u) << log;
  size_t failure = log.find("ムービーファイルオープン処理時にエラーが発生しました", log.find(line));
  EXPECT_NE(failure, std::string::npos) << log;
  // One line each: the library's reason, then the engine's failure on the next.
  EXPECT_EQ(log.find("\n", log.find(line)) + 1, log.rfind("\n", failure) + 1) << log;

  SetTheoraSonameForTests(nullptr);
  int movie = OpenMovie(path.c_str(), nullptr, nullptr, 0);
  ASSERT_GE(movie, 0);
  EXPECT_EQ(DisposeMovie(movie), 0);
  EXPECT_EQ(Count(test_support::ReadLogIn(folder_), line), 2u);
}

// A file that is not Ogg never needs libtheora: it goes on to the other decoders without a word about it.
TEST_F(NoTheoraTest, OtherFilesDoNotAskForTheLibrary) {
  std::string path = Write("not_ogg.avi", std::vector<uint8_t>(256, 0x5A));
  SetTheoraSonameForTests(kAbsent);
  EXPECT_EQ(OpenMovie(path.c_str(), nullptr, nullptr, 0), -1);
  EXPECT_EQ(test_support::ReadLogIn(folder_).find(kAbsent), std::string::npos);
}

}  // namespace
}  // namespace tervalo::testing
