// game_play_test.cpp -- plays Tumblewick headless on the virtual clock with scripted keys: the menus, a
// round cleared by gluing, kicking and collecting, the bonus tally, the next round, a life lost to an
// enemy, and a game over that keeps the high score. Pictures are checked by hashes of presented frames.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <tuple>
#include <vector>

#include "engine/graphics/graph_record.h"
#include "support/source_folder.h"
#include "support/temp_folder.h"
#include "game/game_session.h"
#include "game/screens.h"
#include "engine/sound/sound_state.h"
#include "platform/backend.h"
#include "platform/gdi/screen_output.h"
#include "platform/input/headless_input.h"

namespace {

using namespace tumblewick;
using tervalo::KEY_CODE_DOWN;
using tervalo::KEY_CODE_ESCAPE;
using tervalo::KEY_CODE_LEFT;
using tervalo::KEY_CODE_RIGHT;
using tervalo::KEY_CODE_UP;
using tervalo::KEY_CODE_X;
using tervalo::KEY_CODE_Z;

// Exactly these keys are held from now on.
void Hold(const std::vector<int>& keys) {
  tervalo::platform::ReleaseAllHeadlessKeys();
  for (int k : keys) tervalo::platform::SetHeadlessKey(k, true);
}

// Key presses for a menu loop that reads the keyboard once per pass: each press is held for four
// passes (a held key acts once) and released for two.
void ScriptPresses(const std::vector<int>& keys) {
  std::vector<tervalo::platform::HeadlessKeyStep> steps;
  int f = tervalo::platform::GetHeadlessInputFrame() + 2;
  for (int k : keys) {
    steps.push_back({f, {k}});
    steps.push_back({f + 4, {}});
    f += 6;
  }
  tervalo::platform::SetHeadlessKeyScript(steps);
}

// FNV-1a over the colours of the last presented picture.
uint64_t FrameHash() {
  tervalo::platform::WindowPicture p = tervalo::platform::GetLastPresentedPicture();
  if (!p.pixels) return 0;
  uint64_t h = 1469598103934665603ull;
  for (int i = 0; i < p.width * p.height; ++i) {
    h ^= p.pixels[i] & 0xFFFFFF;
    h *= 1099511628211ull;
  }
  return h;
}

// A map file: a floor at row 20, walls at columns 1 and 30 above it, and the given (column, row, code).
std::string MakeMap(std::initializer_list<std::tuple<int, int, int>> cells) {
  int grid[24][32] = {};
  for (int c = 0; c < 32; ++c) grid[20][c] = 1;
  grid[18][1] = grid[19][1] = grid[18][30] = grid[19][30] = 1;
  for (auto [c, r, code] : cells) grid[r][c] = code;
  std::string text;
  for (auto& row : grid)
    for (int c = 0; c < 32; ++c) text += std::to_string(row[c]) + (c == 31 ? "\n" : " ");
  return text;
}

std::string SourceDir() { return test_support::SourceFolder(); }

class GamePlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The frame hashes are the software renderer's.
    setenv("TERVALO_RENDERER", "software", 1);
    tervalo::platform::SetBackend(tervalo::platform::Backend::Headless);
    tervalo::platform::ResetHeadlessInput();
    tervalo::platform::ResetPresentCapture();
    ASSERT_TRUE(temp_.Make("tumblewick_play_"));
    folder_ = temp_.path();
    ASSERT_TRUE(temp_.Enter());
    const std::string data = SourceDir() + "/data";
    ASSERT_EQ(system(("mkdir -p data/maps && ln -s '" + data + "/images' data/images && ln -s '" + data +
                      "/sounds' data/sounds")
                         .c_str()),
              0);
    // Round 1: a walker to the right of player 1, two fruits above the floor that one jump reaches.
    WriteMap(1, MakeMap({{8, 15, 2}, {10, 15, 2}, {18, 18, 3}}));
    // Round 2: a walker near player 1's start, a fruit out of the way.
    WriteMap(2, MakeMap({{12, 18, 3}, {24, 15, 2}}));
  }

  void TearDown() override {
    FreeGameObjects(g_);
    tervalo::ShutDownEngine();
    tervalo::platform::ResetHeadlessInput();
    unsetenv("TERVALO_RENDERER");
    EXPECT_TRUE(temp_.Leave());
    EXPECT_TRUE(temp_.Remove());
  }

  static void WriteMap(int round, const std::string& text) {
    char path[32];
    std::snprintf(path, sizeof path, "data/maps/%02d.txt", round);
    FILE* f = std::fopen(path, "w");
    ASSERT_NE(f, nullptr);
    std::fputs(text.c_str(), f);
    std::fclose(f);
  }

  // Engine start, the random numbers seeded after it, and the objects of a new game.
  void StartGame() {
    ASSERT_EQ(StartGameEngine(), 0);
    tervalo::SeedRandom(20261214);
    MakeGameObjects(g_);
  }

  // The title's first item chosen with a held button.
  void ChooseOnePlayer() {
    Hold({KEY_CODE_Z});
    ASSERT_EQ(RunTitleScreen(g_.options), TITLE_ONE_PLAYER);
    Hold({});
    SetUpPlayers(g_, 0);
  }

  GameSession g_;
  test_support::TempFolder temp_;
  std::string folder_;
};

TEST_F(GamePlayTest, MenusMoveOneStepPerPress) {
  StartGame();
  // Down four times stops at the last item; Up goes back to OPTIONS.
  ScriptPresses({KEY_CODE_DOWN, KEY_CODE_DOWN, KEY_CODE_DOWN, KEY_CODE_DOWN, KEY_CODE_UP, KEY_CODE_Z});
  EXPECT_EQ(RunTitleScreen(g_.options), TITLE_OPTIONS);
  EXPECT_EQ(FrameHash(), 0x378db09498ac33baull);  // the title with OPTIONS highlighted

  // BGM 8 -> 10, SE 8 -> 7; Up from the first row wraps to RETURN.
  ScriptPresses({KEY_CODE_RIGHT, KEY_CODE_RIGHT, KEY_CODE_DOWN, KEY_CODE_LEFT, KEY_CODE_UP, KEY_CODE_UP, KEY_CODE_Z});
  EXPECT_EQ(RunOptionsScreen(g_.options), 0);
  EXPECT_EQ(g_.options.bgmVolume, 10);
  EXPECT_EQ(g_.options.seVolume, 7);
  EXPECT_EQ(g_.options.player1Lives, 3);
  EXPECT_EQ(FrameHash(), 0x3c8cac8d7aee95f9ull);  // the option screen with RETURN highlighted
  tervalo::platform::ClearHeadlessKeyScript();
}

TEST_F(GamePlayTest, RoundClearedByGlueKickAndFruitThenALifeLost) {
  StartGame();
  g_.options.highScore = 50;
  ChooseOnePlayer();
  EXPECT_EQ(g_.player2->lives, -1);

  StartRoundAll(g_);
  EXPECT_EQ(FrameHash(), 0xdb614ff7325d0d1full);  // "ROUND 1"
  EXPECT_EQ(g_.stage->round, 1);
  EXPECT_EQ(g_.enemies->level, 0);
  EXPECT_EQ(g_.items->itemCount, 2);
  EXPECT_EQ(g_.enemies->enemyCount, 1);
  const int graphsInRound1 = tervalo::g_GraphTable.live_count;
  const int soundsInRound1 = tervalo::g_SoundState.count;

  // Glue the walker, walk into it to kick it off the screen, then jump under both fruits.
  MyChar& p = *g_.player1;
  EnemyChar& e = *g_.enemies;
  FrameResult r = FrameResult::Continue;
  int frames = 0, scoreAfterKill = -1;
  while (r == FrameResult::Continue && frames < 2000) {
    const int ex = e.enemyX[0];
    const bool free = e.stateOf[0] == ENEMY_FREE && e.stuckOf[0] == 0;
    std::vector<int> keys;
    if (e.kills[0] == 0) {
      if (free || e.stateOf[0] != ENEMY_FREE) {
        if (ex > p.x + 64) keys.push_back(KEY_CODE_RIGHT);
        else if (ex < p.x - 64) keys.push_back(KEY_CODE_LEFT);
        else if (free && !p.blobOut && !p.fireLatch) keys.push_back(KEY_CODE_X);
      } else {
        keys.push_back(ex > p.x ? KEY_CODE_RIGHT : KEY_CODE_LEFT);
      }
    } else {
      if (scoreAfterKill < 0) scoreAfterKill = p.score;
      if (p.x < 136) keys.push_back(KEY_CODE_RIGHT);
      else if (p.x > 136) keys.push_back(KEY_CODE_LEFT);
      else if (!p.airborne && !p.jumpLatch) keys.push_back(KEY_CODE_Z);
    }
    Hold(keys);
    r = StepFrame(g_);
    ++frames;
    if (frames == 1) {
      EXPECT_EQ(FrameHash(), 0x833ea44502971a04ull);
    } else if (frames == 60) {
      EXPECT_EQ(FrameHash(), 0xc6f9b89ab8d51c33ull);
    }
  }
  ASSERT_EQ(r, FrameResult::RoundEnd) << "after " << frames << " frames";
  EXPECT_EQ(p.lives, 3);
  EXPECT_EQ(e.kills[0], 1);
  EXPECT_EQ(scoreAfterKill, 100);  // a slide that hits nothing is worth 100
  EXPECT_EQ(p.score, 200);         // two fruits in one step add 100, not 200
  EXPECT_EQ(g_.options.highScore, 200);

  // The tally: a held button adds the rest at once: 100 per kill and the frames left.
  const int timeLeft = g_.stage->roundTimer;
  EXPECT_GT(timeLeft, 2000);
  Hold({KEY_CODE_Z});
  EndRound(g_);
  Hold({});
  EXPECT_EQ(p.score, 200 + 100 + timeLeft);
  EXPECT_EQ(FrameHash(), 0x1314048738db340cull);  // the tally's last screen

  StartRoundAll(g_);
  EXPECT_EQ(FrameHash(), 0x0558caf5a99a54f5ull);  // "ROUND 2"
  EXPECT_EQ(g_.stage->round, 2);
  // What the first round, its tally and the round start loaded is released again: no growth.
  EXPECT_EQ(tervalo::g_GraphTable.live_count, graphsInRound1);
  EXPECT_EQ(tervalo::g_SoundState.count, soundsInRound1);
  EXPECT_EQ(p.lives, 3);
  EXPECT_EQ(p.invincible, 180);

  // Round 2: standing still, the walker's touch costs a life once the invincible frames are over.
  frames = 0;
  while (p.lives == 3 && frames < 3000) {
    Hold({});
    ASSERT_EQ(StepFrame(g_), FrameResult::Continue);
    ++frames;
  }
  EXPECT_GT(frames, 180);
  EXPECT_EQ(p.lives, 2);
  EXPECT_EQ(p.x, PLAYER1_START_X);
  EXPECT_EQ(p.y, 288);
  EXPECT_EQ(p.invincible, 180);
  EXPECT_EQ(p.score, 200 + 100 + timeLeft);

  Hold({KEY_CODE_ESCAPE});
  EXPECT_EQ(StepFrame(g_), FrameResult::Quit);
  Hold({});
}

TEST_F(GamePlayTest, GameOverKeepsTheHighScoreForTheNextGame) {
  WriteMap(1, MakeMap({{10, 18, 3}, {15, 3, 2}}));  // a walker next to player 1, a fruit out of reach
  StartGame();
  g_.options.player1Lives = 0;
  ChooseOnePlayer();
  StartRoundAll(g_);
  g_.player1->score = 31000;  // above the high score of 30000
  FrameResult r = FrameResult::Continue;
  int frames = 0;
  while (r == FrameResult::Continue && frames < 3000) {
    r = StepFrame(g_);
    ++frames;
  }
  ASSERT_EQ(r, FrameResult::GameOver);
  EXPECT_EQ(g_.player1->lives, -1);
  EXPECT_EQ(g_.options.highScore, 31000);

  Hold({KEY_CODE_Z});
  EXPECT_EQ(RunGameOver(g_), 0);  // a button: a new game
  Hold({});
  EXPECT_EQ(g_.stage, nullptr);
  EXPECT_EQ(g_.options.gameOverStrip, -1);

  MakeGameObjects(g_);
  EXPECT_EQ(g_.player1->score, 0);
  EXPECT_EQ(g_.options.highScore, 31000);
}

TEST_F(GamePlayTest, TwoPlayersThePadMovesPlayerTwo) {
  const int pad = tervalo::platform::AttachHeadlessJoypad("pad", 2, 4, 0);  // found at start-up
  ASSERT_GE(pad, 0);
  StartGame();
  Hold({KEY_CODE_Z});
  ASSERT_EQ(RunTitleScreen(g_.options), TITLE_ONE_PLAYER);
  Hold({});
  SetUpPlayers(g_, 1);
  StartRoundAll(g_);
  MyChar& p2 = *g_.player2;
  EXPECT_EQ(p2.lives, 3);
  EXPECT_EQ(p2.inputDevice, tervalo::INPUT_DEVICE_PAD_1);
  EXPECT_EQ(p2.x, PLAYER2_START_X);
  tervalo::platform::SetHeadlessJoypadAxis(pad, 0, -32768);  // stick left
  for (int i = 0; i < 10; ++i) ASSERT_EQ(StepFrame(g_), FrameResult::Continue);
  EXPECT_LT(p2.x, PLAYER2_START_X - 20);
  EXPECT_EQ(p2.facing, 1);
  EXPECT_EQ(g_.player1->x, PLAYER1_START_X);  // the keyboard player stayed
  EXPECT_EQ(g_.enemies->playerInGame[1], 1);
  EXPECT_EQ(g_.enemies->playerX[1], p2.x + 4);  // copied before this frame's step
  tervalo::platform::SetHeadlessJoypadAxis(pad, 0, 0);
  tervalo::platform::DetachHeadlessJoypad(pad);
}

TEST_F(GamePlayTest, AfterRoundNineComesRoundOneWithFasterEnemies) {
  StartGame();
  ChooseOnePlayer();
  StartRoundAll(g_);
  EXPECT_EQ(g_.enemies->level, 0);
  EXPECT_EQ(g_.enemies->playerInGame[1], 0);
  // Every object keeps its own round number; put them all at the end of the ninth round.
  for (Stage* s : std::initializer_list<Stage*>{g_.stage, g_.player1, g_.player2, g_.enemies, g_.items}) s->round = 9;
  StartRoundAll(g_);
  EXPECT_EQ(g_.stage->round, 1);
  EXPECT_EQ(g_.items->round, 1);
  EXPECT_EQ(g_.enemies->level, 1);
  ASSERT_EQ(StepFrame(g_), FrameResult::Continue);
  EXPECT_EQ(std::abs(g_.enemies->vxOf[0]), 3);  // a walker at level 1 walks 3 pixels a frame
}

}  // namespace
