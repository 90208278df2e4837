// game_play_test.cpp -- plays Tumblewick headless on the virtual clock: the title, a round cleared by
// gluing, kicking and collecting, the bonus tally, the next round and a life lost to an enemy.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "game/game_session.h"
#include "game/screens.h"
#include "platform/backend.h"
#include "platform/gdi/screen_output.h"

namespace {

using namespace tumblewick;

constexpr int KEY_Z = 0x2C, KEY_X = 0x2D, KEY_LEFT = 0xCB, KEY_RIGHT = 0xCD, KEY_ESC = 0x01;

// FNV-1a over the last presented picture.
uint64_t FrameHash() {
  tervalo::platform::WindowPicture p = tervalo::platform::GetLastPresentedPicture();
  uint64_t h = 1469598103934665603ull;
  if (!p.pixels) return 0;
  for (int i = 0; i < p.width * p.height; ++i) {
    h ^= p.pixels[i] & 0xFFFFFF;
    h *= 1099511628211ull;
  }
  return h;
}

// A map: 24 rows of 32 codes; a floor at row 20 with walls at columns 1 and 30, and the given extras.
std::string MakeMap(std::initializer_list<std::tuple<int, int, int>> cells) {
  int grid[24][32] = {};
  for (int c = 0; c < 32; ++c) grid[20][c] = 1;
  grid[18][1] = grid[19][1] = grid[18][30] = grid[19][30] = 1;
  for (auto [c, r, code] : cells) grid[r][c] = code;
  std::string text;
  for (auto& row : grid) {
    for (int c = 0; c < 32; ++c) text += std::to_string(row[c]) + (c == 31 ? "\n" : " ");
  }
  return text;
}

class GamePlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tervalo::platform::SetBackend(tervalo::platform::Backend::Headless);
    const char* source = std::getenv("TERVALO_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    char pattern[] = "/tmp/tumblewick_play_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    ASSERT_NE(getcwd(saved_cwd_, sizeof saved_cwd_), nullptr);
    ASSERT_EQ(chdir(folder_.c_str()), 0);
    ASSERT_EQ(system(("mkdir -p data/maps && ln -s '" + std::string(source) + "/data/images' data/images && ln -s '" +
                      source + "/data/sounds' data/sounds")
                         .c_str()),
              0);
    // Round 1: one walker to the right of player 1, two fruits above the floor, reached by one jump.
    Write("data/maps/01.txt", MakeMap({{8, 15, 2}, {10, 15, 2}, {18, 18, 3}}));
    // Round 2: a walker next to player 1's start.
    Write("data/maps/02.txt", MakeMap({{12, 18, 3}, {24, 15, 2}}));
  }

  void TearDown() override {
    tervalo::ShutDownEngine();
    EXPECT_EQ(chdir(saved_cwd_), 0);
    EXPECT_EQ(system(("rm -rf '" + folder_ + "'").c_str()), 0);
  }

  static void Write(const std::string& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(text.c_str(), f);
    std::fclose(f);
  }

  std::string folder_;
  char saved_cwd_[4096] = {};
};

TEST_F(GamePlayTest, TitleToClearedRoundTallyAndALifeLost) {
  ASSERT_EQ(StartGameEngine(), 0);
  tervalo::SeedRandom(20261214);
  GameSession g;
  g.options.highScore = 50;
  MakeGameObjects(g);

  // Title: a held button picks the item under the cursor: one player.
  Hold({KEY_Z});
  EXPECT_EQ(RunTitleScreen(g.options), TITLE_ONE_PLAYER);
  Hold({});
  SetUpPlayers(g, 0);
  EXPECT_EQ(g.player2->lives, -1);

  StartRoundAll(g);
  EXPECT_EQ(g.stage->round, 1);
  EXPECT_EQ(g.enemies->level, 0);
  EXPECT_EQ(g.items->itemCount, 2);
  EXPECT_EQ(g.enemies->enemyCount, 1);

  // Round 1: glue the walker, kick it off the screen, then jump for both fruits at once.
  MyChar& p = *g.player1;
  EnemyChar& e = *g.enemies;
  FrameResult r = FrameResult::Continue;
  int frames = 0, scoreAfterKill = -1;
  while (r == FrameResult::Continue && frames < 2000) {
    const int ex = e.enemyX[0];
    bool free = e.stateOf[0] == ENEMY_FREE && e.stuckOf[0] == 0;
    std::vector<int> keys;
    if (e.kills[0] == 0) {
      if (free || e.stateOf[0] != ENEMY_FREE) {
        if (ex > p.x + 64) keys.push_back(KEY_RIGHT);
        else if (ex < p.x - 64) keys.push_back(KEY_LEFT);
        else if (free && !p.blobOut && !p.fireLatch) keys.push_back(KEY_X);
      } else {
        keys.push_back(ex > p.x ? KEY_RIGHT : KEY_LEFT);  // walk into the stuck enemy: a kick
      }
    } else {
      if (scoreAfterKill < 0) scoreAfterKill = p.score;
      if (p.x < 136) keys.push_back(KEY_RIGHT);
      else if (p.x > 136) keys.push_back(KEY_LEFT);
      else if (!p.airborne && !p.jumpLatch) keys.push_back(KEY_Z);
    }
    Hold(keys);
    r = StepFrame(g);
    ++frames;
  }
  ASSERT_EQ(r, FrameResult::RoundEnd) << "after " << frames << " frames";
  EXPECT_EQ(p.lives, 3);
  EXPECT_EQ(e.kills[0], 1);
  EXPECT_EQ(scoreAfterKill, 100);   // a slide that hits nothing is worth 100
  EXPECT_EQ(p.score, 200);          // two fruits in one jump add 100, not 200
  EXPECT_EQ(g.options.highScore, 200);

  // The tally: a held button adds everything at once: 100 per kill and the frames left.
  const int timeLeft = g.stage->roundTimer;
  Hold({KEY_Z});
  EndRound(g);
  Hold({});
  EXPECT_EQ(p.score, 200 + 100 + timeLeft);

  StartRoundAll(g);
  EXPECT_EQ(g.stage->round, 2);
  EXPECT_EQ(p.lives, 3);
  EXPECT_EQ(p.invincible, 180);

  // Round 2: stand still; once the invincible frames are over the walker's touch costs a life.
  frames = 0;
  while (p.lives == 3 && frames < 3000) {
    Hold({});
    ASSERT_EQ(StepFrame(g), FrameResult::Continue);
    ++frames;
  }
  EXPECT_EQ(p.lives, 2);
  EXPECT_EQ(p.x, PLAYER1_START_X);
  EXPECT_EQ(p.y, 288);
  EXPECT_EQ(p.invincible, 180);

  Hold({KEY_ESC});
  EXPECT_EQ(StepFrame(g), FrameResult::Quit);
  Hold({});
  FreeGameObjects(g);
}

}  // namespace
