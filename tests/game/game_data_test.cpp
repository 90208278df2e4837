// game_data_test.cpp -- the game's committed data: every picture loads at the size its sheet layout
// needs, every sound decodes, no alpha side files, and the nine maps hold 768 codes with free starts.
#include <algorithm>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/source_folder.h"
#include "support/temp_folder.h"
#include "engine/tervalo.h"
#include "platform/backend.h"

namespace {

// The committed data under the source tree.
std::string DataDir() { return test_support::SourceFolder() + "/data"; }

// Each test runs in a fresh temporary folder where "data" links to the committed data, so the
// relative "data/..." paths resolve. TearDown shuts the engine down even in tests that never
// started it.
class GameDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tervalo::platform::SetBackend(tervalo::platform::Backend::Headless);
    ASSERT_TRUE(folder_.Make("tumblewick_data_"));
    ASSERT_TRUE(folder_.Enter());
    // The link is made relative to the current directory, so it needs the Enter above to have
    // succeeded.
    ASSERT_EQ(symlink(DataDir().c_str(), "data"), 0);
  }
  void TearDown() override {
    tervalo::ShutDownEngine();
    EXPECT_TRUE(folder_.Leave());
    EXPECT_TRUE(folder_.Remove());
  }
  test_support::TempFolder folder_;
};

TEST_F(GameDataTest, PicturesHaveTheirSheetSizes) {
  // The screen mode is requested before StartUpEngine. The full-screen pictures below are 512 by
  // 384, the same size.
  tervalo::RequestScreenMode(512, 384, 16, 60);
  tervalo::ChangeWindowMode(1);
  ASSERT_EQ(tervalo::StartUpEngine(), 0);
  struct Picture {
    const char* path;
    int width, height;
  };
  // Each picture's width and height as its sheet layout cuts it.
  static const Picture kPictures[] = {
      {"data/images/player1.png", 128, 96}, {"data/images/player2.png", 128, 96},
      {"data/images/kame.bmp", 128, 96},    {"data/images/usagi.png", 128, 96},
      {"data/images/buta.png", 128, 96},    {"data/images/egg.bmp", 160, 32},
      {"data/images/item.bmp", 16, 16},     {"data/images/glue.bmp", 8, 8},
      {"data/images/picon.bmp", 8, 8},      {"data/images/hurry.bmp", 64, 32},
      {"data/images/block01.png", 16, 24},  {"data/images/block02.png", 16, 24},
      {"data/images/block03.png", 16, 24},  {"data/images/font_a.png", 96, 48},
      {"data/images/font_n.bmp", 80, 8},    {"data/images/titlefont.png", 112, 32},
      {"data/images/menufont.png", 96, 80}, {"data/images/meter.png", 128, 4},
      {"data/images/title.png", 512, 384},  {"data/images/option.png", 512, 384},
      {"data/images/bonus.png", 512, 384},  {"data/images/gameover.png", 512, 384},
      {"data/images/field01.jpg", 512, 384}, {"data/images/field02.jpg", 512, 384},
      {"data/images/field03.jpg", 512, 384}, {"data/images/field04.jpg", 512, 384},
      {"data/images/field05.jpg", 512, 384}, {"data/images/field06.jpg", 512, 384},
      {"data/images/field07.jpg", 512, 384}, {"data/images/field08.jpg", 512, 384},
      {"data/images/field09.jpg", 512, 384},
  };
  for (const Picture& p : kPictures) {
    const int graph = tervalo::ReadGraphFile(p.path, 0);
    ASSERT_GE(graph, 0) << p.path;
    int w = 0, h = 0;
    // 0 means the size was read.
    EXPECT_EQ(tervalo::GetGraphOrScreenSize(graph, &w, &h), 0);
    EXPECT_EQ(w, p.width) << p.path;
    EXPECT_EQ(h, p.height) << p.path;
    // Each graph is released before the next one loads, so the table does not grow with the list.
    tervalo::ReleaseGraph(graph, 0);
  }
  // The loader would merge an alpha file (the path with "_a" before its first '.'): none is shipped.
  for (const Picture& p : kPictures) {
    std::string alpha = p.path;
    // The "_a" goes before the first '.' of the whole path, so "data/images/item.bmp" becomes
    // "data/images/item_a.bmp". None of the folder names contains a dot.
    alpha.insert(alpha.find('.'), "_a");
    EXPECT_NE(access(alpha.c_str(), F_OK), 0) << alpha;
  }
}

TEST_F(GameDataTest, SoundsDecode) {
  ASSERT_EQ(tervalo::StartUpEngine(), 0);
  static const char* const kSounds[] = {
      "data/sounds/tm2_put003.wav",        "data/sounds/tm2_hit004.wav",
      "data/sounds/tm2_slash003.wav",      "data/sounds/tm2_hit005.wav",
      "data/sounds/buble01.wav",           "data/sounds/scoreup.ogg",
      "data/sounds/jingle-start01-wav.ogg", "data/sounds/jingle-clear04-wav.ogg",
      "data/sounds/jingle-gameover03-wav.ogg",
      "data/sounds/tanoshii15-aozorashakarikisawagi-wav.ogg",
      "data/sounds/ayashii19-mirebafushiginoishizaiku-wav.ogg",
      "data/sounds/hageshii13-yamiwotobe-wav.ogg",
  };
  for (const char* path : kSounds) {
    const int sound = tervalo::LoadSoundHandleFromFile(path, 3, -1);
    ASSERT_GE(sound, 0) << path;
    // A positive length shows the file decoded to at least some sound.
    EXPECT_GT(tervalo::GetSoundHandleLength(sound), 0) << path;
    tervalo::DeleteSoundHandle(sound);
  }
}

TEST_F(GameDataTest, MapsHoldTheirCodesAndFreeStarts) {
  for (int round = 1; round <= 9; ++round) {
    char path[32];
    // Rounds 1 to 9 give "data/maps/01.txt" through "data/maps/09.txt".
    std::snprintf(path, sizeof path, "data/maps/%02d.txt", round);
    FILE* f = std::fopen(path, "r");
    ASSERT_NE(f, nullptr) << path;
    // 24 rows of 32 columns, 768 codes in all.
    int grid[24][32], enemies = 0, items = 0, extra = 0;
    for (auto& row : grid)
      for (int& cell : row) ASSERT_EQ(std::fscanf(f, "%d", &cell), 1) << path;
    // After the 768 codes only whitespace may remain: any further number fails this check.
    EXPECT_EQ(std::fscanf(f, "%d", &extra), EOF) << path;
    std::fclose(f);
    for (auto& row : grid)
      for (int cell : row) {
        // Every code lies in 0 to 5. Codes 3 and up count as enemies and 2 as fruit, while 1 is
        // treated as solid ground or wall by the start checks below.
        EXPECT_TRUE(cell >= 0 && cell <= 5) << path;
        enemies += cell >= 3;
        items += cell == 2;
      }
    EXPECT_GE(items, 1) << path;
    EXPECT_TRUE(enemies >= 1 && enemies <= 16) << path;
    // Both players' start cells are free, with ground below.
    for (int c : {6, 7, 8, 26, 27, 28}) {
      EXPECT_NE(grid[18][c], 1) << path;
      EXPECT_NE(grid[19][c], 1) << path;
    }
    EXPECT_EQ(grid[20][6], 1) << path;
    EXPECT_EQ(grid[20][27], 1) << path;
  }
}

// No fruit lies where a player starts (it would be collected on the first frame, points for nothing), and
// every fruit resting on the starts' floor is reached by walking along it from a start.
TEST_F(GameDataTest, FruitIsNeitherUnderAStartNorCutOffFromIt) {
  // Start positions in pixels, with cells 16 pixels wide. Row 18 is at 18 × 16 = 288, and column 6
  // is at 96.
  const int starts[2][2] = {{96, 288}, {426, 288}};
  for (int round = 1; round <= 9; ++round) {
    char path[32];
    std::snprintf(path, sizeof path, "data/maps/%02d.txt", round);
    FILE* f = std::fopen(path, "r");
    ASSERT_NE(f, nullptr) << path;
    int grid[24][32];
    for (auto& row : grid)
      for (int& cell : row) ASSERT_EQ(std::fscanf(f, "%d", &cell), 1) << path;
    std::fclose(f);
    for (int r = 0; r < 24; ++r) {
      for (int c = 0; c < 32; ++c) {
        if (grid[r][c] != 2) continue;
        for (const auto& start : starts) {
          // A fruit counts as under a start when its cell overlaps a 32-pixel square at the start.
          // For example, with the start at x 96, column 7 gives dx 16 and is flagged, while column
          // 8 gives dx 32 and passes.
          int dx = 16 * c - start[0], dy = 16 * r - start[1];
          EXPECT_FALSE(dx >= -15 && dx <= 31 && dy >= -15 && dy <= 31)
              << path << ": fruit at column " << c << ", row " << r << " under the start at x " << start[0];
        }
        // Only fruit in row 19 resting on floor in row 20 needs a walking path.
        if (r != 19 || grid[20][c] != 1) continue;  // over a gap: reached by a jump from below
        // Walkable: floor under every column between the fruit and one start, nothing in the way.
        bool reached = false;
        for (int start_column : {6, 26}) {
          bool clear = true;
          // Every column between the fruit and the start, both ends included, needs floor in row
          // 20 and no solid cell in rows 18 or 19. For a fruit at column 10 and the start at
          // column 6, that means columns 6 to 10.
          for (int k = std::min(c, start_column); k <= std::max(c, start_column); ++k)
            clear = clear && grid[20][k] == 1 && grid[19][k] != 1 && grid[18][k] != 1;
          // Either start is enough.
          reached = reached || clear;
        }
        EXPECT_TRUE(reached) << path << ": fruit at column " << c << ", row 19 cannot be walked to";
      }
    }
  }
}

}  // namespace
