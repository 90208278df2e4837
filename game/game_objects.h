// game_objects.h -- Tumblewick's game classes: the stage data every object carries, the items, the
// moving characters (players and the enemy set) and the settings that outlive a game.
#pragma once

#include <cstdint>

#include "engine/tervalo.h"

namespace tumblewick {

inline constexpr int GRID_COLUMNS = 32;
inline constexpr int GRID_ROWS = 24;
inline constexpr int MAX_ENEMIES = 16;
inline constexpr int MAX_ITEMS = 255;
inline constexpr int MAX_SPRITES = 255;
inline constexpr int ROUND_FRAMES = 3000;
inline constexpr int BUTTONS_1_TO_3 = 0x70;
inline constexpr int JUMP_BUTTONS = 0x50;  // buttons 1 and 3
inline constexpr int FIRE_BUTTON = 0x20;   // button 2

// Engine volume (0..255) of a 0..16 setting.
int EngineVolume(int setting);
// Additions and doublings of points saturate instead of wrapping.
int AddPoints(int a, int b);
int DoublePoints(int a);

class CGame {};

class Stage : public CGame {
 public:
  Stage();

  // Advances to the next round (9 wraps to 1) and reads its map.
  void LoadRoundMap();
  // The round start of the stage object: map, start jingle, round picture, background, music.
  void StartRound();
  // 1 when cell (c, r) is a block; cells outside the grid are free.
  int IsBlockCell(int column, int row) const;

  const char* mapPaths[10];
  const char* fieldPaths[10];
  const char* blockPaths[10];
  const char* bgmPaths[10];
  int lifeIcon;
  int glueGraph;
  int labelStrips[6];
  int digits[10];
  int round;
  int background;
  int fieldGraph;
  int blockGraph;
  int hurryGraph;
  const char* mapPath;
  int bgmSound;
  int hurryY;
  int clearJingle;
  int grid[GRID_COLUMNS * GRID_ROWS];  // column by column: cell (c, r) is grid[c * 24 + r]
  int enemyStartX[MAX_ENEMIES], enemyStartY[MAX_ENEMIES];
  int enemyX[MAX_ENEMIES], enemyY[MAX_ENEMIES];
  int enemyKind[MAX_ENEMIES];
  int enemyCount;
  int itemX[MAX_ITEMS], itemY[MAX_ITEMS];
  int itemCount;
  int eggs[5];
  int roundTimer;
  // Bonus tally.
  int tallyTotal1, tallyKills1, tallyTimeLeft, tallyTotal2, tallyKills2, talliedPlayers;
  int bgmVolume;
  int seVolume;
};

class ItemStage : public Stage {
 public:
  ItemStage();

  // One player's item step: collects what the player at (px, py) overlaps and draws the rest.
  void CollectItems(int px, int py);

  int collected[MAX_ITEMS];
  int itemGraph;
  int itemSound;
  int framePoints;
  int allCollected;
};

class GChar : public Stage {
 public:
  explicit GChar(const char* spritePath);

  // The vertical distance the character may move this frame.
  virtual int GetVerticalMove();
  // 1 when moving by vx would run into a block.
  virtual int IsBlockedSideways();

  void ApplyVerticalMove(int d);
  void FallAndWalk();

  int sprites[MAX_SPRITES];
  int spriteCount, sheetColumns, sheetRows;
  int jumpLatch;
  int jumpSound;
  int vx, vy;
  int x, y;
  int facing;  // 1 left, 0 right
  int airborne;
};

class MyChar final : public GChar {
 public:
  explicit MyChar(const char* spritePath);

  void ResetPlayerForRound();
  // The frame step of a player in play; `touched` is the enemies' touched flag for it.
  void StepPlayer(int startX, int touched);
  void ReadPlayerControls();
  void DrawPlayer();
  void ShootGlue();
  void StepBlob();
  void StepPlayerDeath();

  int animFrame;
  int animTick;
  int hitSound;
  int deathTime;
  int fireLatch;
  int blobOut;
  int blobVx;
  int blobFall;
  int dying;
  int lifeLost;
  int invincible;
  int blobX;
  int blobY;
  int inputDevice;
  int score;
  int lives;
  int controlOption;
};

class EnemyChar final : public GChar {
 public:
  EnemyChar();

  int IsBlockedSideways() override;

  void ResetEnemiesForRound();
  void UpdateEnemies();
  void MoveEnemy();
  void DrawEnemy();
  void SlideKickedEnemy();
  void StepEnemyKnockout();
  void StepEnemyEgg();

  int animFrame, animTick;
  // Working copy of the current enemy.
  int curStuck, curState, curStartX, curStartY, curEggTime, curDyingTime;
  int facingOf[MAX_ENEMIES], airborneOf[MAX_ENEMIES], vxOf[MAX_ENEMIES], vyOf[MAX_ENEMIES];
  int stuckOf[MAX_ENEMIES], stateOf[MAX_ENEMIES], dyingOf[MAX_ENEMIES], pointsOf[MAX_ENEMIES];
  int current;
  int kickSound, knockoutSound;
  int eggTimeOf[MAX_ENEMIES];
  int kindSprites[3][MAX_SPRITES];
  int kickerOf[MAX_ENEMIES];
  int level;
  int spare;
  int framePoints[2];
  int kills[2];
  // The players as the frame loop copies them in before each update. A player out of the game, or a
  // blob not in flight, takes no part.
  int playerX[2], playerY[2], playerFacing[2], playerBlobX[2], playerBlobY[2];
  int playerInGame[2], playerBlobOut[2];
  int touched[2];

 private:
  void LoadCurrent(int i);
  void StoreCurrent();
};

// Enemy states.
inline constexpr int ENEMY_FREE = 0;
inline constexpr int ENEMY_SLIDING = 1;
inline constexpr int ENEMY_EGG = 2;
inline constexpr int ENEMY_KNOCKED_OUT = 3;

// Settings and high score, kept for the whole run.
struct GameOptions {
  int gameOverStrip = -1;
  int titleGraph = -1;
  int titleStrips[4] = {-1, -1, -1, -1};
  int optionGraph = -1;
  int optionStrips[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  int digits[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  int highScore = 30000;
  int bgmVolume = 8;
  int seVolume = 8;
  int player1Control = 0;
  int player1Lives = 3;
  int player2Control = 1;
  int player2Lives = 3;
};

// The destructor body every game class shares: releases every graphic and sound of the engine.
void ReleaseGameResources();

}  // namespace tumblewick
