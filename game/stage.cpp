// stage.cpp -- the stage data every game object carries: paths, shared pictures, the round map reader,
// the stage's round start with its background picture, and the shared destructor.
#include <climits>
#include <cstring>

#include "game_objects.h"
#include "game_wait.h"

using namespace tervalo;

namespace tumblewick {

int EngineVolume(int setting) {
  int v = setting * 16;
  if (v > 255) v = 255;
  if (v < 0) v = 0;
  return v;
}

int AddPoints(int a, int b) {
  long long sum = (long long)a + b;
  if (sum > INT_MAX) return INT_MAX;
  if (sum < 0) return 0;
  return int(sum);
}

int DoublePoints(int a) { return AddPoints(a, a); }

// Hands all graph and sound release to the engine's bulk release calls, each given 0.
void ReleaseGameResources() {
  ReleaseAllGraphs(0);
  DeleteAllSoundHandles(0);
}

// Fills the per-round path tables and loads the pictures every round shares. Each per-round handle
// starts at -1 and every map array at zero, so nothing is drawn or played before the first
// StartRound.
Stage::Stage() {
  static const char* const kMaps[10] = {"",
                                        "data/maps/01.txt",
                                        "data/maps/02.txt",
                                        "data/maps/03.txt",
                                        "data/maps/04.txt",
                                        "data/maps/05.txt",
                                        "data/maps/06.txt",
                                        "data/maps/07.txt",
                                        "data/maps/08.txt",
                                        "data/maps/09.txt"};
  static const char* const kFields[10] = {"",
                                          "data/images/field01.jpg",
                                          "data/images/field02.jpg",
                                          "data/images/field03.jpg",
                                          "data/images/field04.jpg",
                                          "data/images/field05.jpg",
                                          "data/images/field06.jpg",
                                          "data/images/field07.jpg",
                                          "data/images/field08.jpg",
                                          "data/images/field09.jpg"};
  static const char* const kBlocks[3] = {"data/images/block01.png", "data/images/block02.png",
                                         "data/images/block03.png"};
  static const char* const kMusic[3] = {"data/sounds/tanoshii15-aozorashakarikisawagi-wav.ogg",
                                        "data/sounds/ayashii19-mirebafushiginoishizaiku-wav.ogg",
                                        "data/sounds/hageshii13-yamiwotobe-wav.ogg"};
  // Slot 0 of each table stays empty because rounds run 1 to 9. Block pictures and music change
  // every three rounds: (i - 1) / 3 sends rounds 1-3 to index 0, 4-6 to 1 and 7-9 to 2.
  for (int i = 0; i < 10; ++i) {
    mapPaths[i] = kMaps[i];
    fieldPaths[i] = kFields[i];
    blockPaths[i] = i == 0 ? "" : kBlocks[(i - 1) / 3];
    bgmPaths[i] = i == 0 ? "" : kMusic[(i - 1) / 3];
  }
  ReadDividedGraphFile("data/images/font_a.png", 6, 1, 6, 96, 8, labelStrips, 0);
  // Ten 8x8 cells indexed by the digit they show, which is why StartRound can draw digits[round]
  // directly.
  ReadDividedGraphFile("data/images/font_n.bmp", 10, 10, 1, 8, 8, digits, 0);
  lifeIcon = ReadGraphFile("data/images/picon.bmp", 0);
  glueGraph = ReadGraphFile("data/images/glue.bmp", 0);
  round = 0;
  background = -1;
  fieldGraph = -1;
  blockGraph = -1;
  mapPath = kMaps[0];
  bgmSound = -1;
  hurryY = 416;
  clearJingle = -1;
  std::memset(grid, 0, sizeof grid);
  std::memset(enemyStartX, 0, sizeof enemyStartX);
  std::memset(enemyStartY, 0, sizeof enemyStartY);
  std::memset(enemyX, 0, sizeof enemyX);
  std::memset(enemyY, 0, sizeof enemyY);
  std::memset(enemyKind, 0, sizeof enemyKind);
  enemyCount = 0;
  std::memset(itemX, 0, sizeof itemX);
  std::memset(itemY, 0, sizeof itemY);
  itemCount = 0;
  ReadDividedGraphFile("data/images/egg.bmp", 5, 5, 1, 32, 32, eggs, 0);
  hurryGraph = ReadGraphFile("data/images/hurry.bmp", 0);
  roundTimer = 0;
  tallyTotal1 = tallyKills1 = tallyTimeLeft = tallyTotal2 = tallyKills2 = talliedPlayers = 0;
  bgmVolume = 8;
  seVolume = 8;
}

// Returns 1 for a block cell and 0 for a free cell or for any cell outside the grid, so callers
// can probe neighbours at the edges without checking bounds. The grid is column-major: cell (c, r)
// sits at c * GRID_ROWS + r.
int Stage::IsBlockCell(int column, int row) const {
  if (column < 0 || column >= GRID_COLUMNS || row < 0 || row >= GRID_ROWS) return 0;
  return grid[column * GRID_ROWS + row] != 0;
}

// Advances to the next round, wrapping 9 back to 1, and reads its map. The map holds one integer
// code per 16-pixel cell, row by row: 24 rows (y 0..368) of 32 columns (x 0..496). Code 1 is a
// block, 2 an item and 3 to 5 an enemy whose kind is code - 3. Any other code leaves the cell
// free.
void Stage::LoadRoundMap() {
  round += 1;
  if (round > 9) round = 1;
  enemyCount = 0;
  itemCount = 0;
  roundTimer = ROUND_FRAMES;
  mapPath = mapPaths[round];
  FileHandle file = OpenFileForRead(mapPath, 0);
  // A missing file is not fatal: reading starts false, so every cell is taken as code 0.
  if (file == 0) WriteLogFormat("Round map %s is missing: the round has no blocks", mapPath);
  bool reading = file != 0, dropped = false;
  for (int y = 0; y <= 368; y += 16) {
    for (int x = 0; x <= 496; x += 16) {
      int code = 0;
      // After the first failed read, the rest of the map is treated as free cells and no further
      // reads are tried.
      if (reading && ScanFileFormatted(file, "%d", &code) != 1) {
        WriteLogFormat("Round map %s ends early at column %d, row %d: the rest is free", mapPath, x / 16, y / 16);
        reading = false;
        code = 0;
      }
      // Only code 1 marks the grid; items and enemies stand on free cells.
      grid[(x / 16) * GRID_ROWS + y / 16] = code == 1 ? 1 : 0;
      if (code == 2) {
        // An item or enemy beyond the array's capacity is dropped, but reading goes on. One log
        // line at the end covers all dropped entries.
        if (itemCount < MAX_ITEMS) {
          itemX[itemCount] = x;
          itemY[itemCount] = y;
          ++itemCount;
        } else {
          dropped = true;
        }
      } else if (code >= 3 && code <= 5) {
        if (enemyCount < MAX_ENEMIES) {
          // Start and current positions both get the cell's pixel corner. For example, code 4 at
          // column 18, row 18 gives x 288, y 288 and kind 1.
          enemyStartX[enemyCount] = enemyX[enemyCount] = x;
          enemyStartY[enemyCount] = enemyY[enemyCount] = y;
          enemyKind[enemyCount] = code - 3;
          ++enemyCount;
        } else {
          dropped = true;
        }
      }
    }
  }
  if (dropped) WriteLogFormat("Round map %s holds more enemies or items than a round can: the rest are ignored", mapPath);
  if (file != 0) CloseFileHandle(file);
}

// Loads the next map and shows the round number while the start jingle plays. It then builds a
// 512x384 background from the field, blocks, enemy eggs and an empty top bar, and finally starts
// the round music looping.
void Stage::StartRound() {
  LoadRoundMap();
  int jingle = LoadSoundHandleFromFile("data/sounds/jingle-start01-wav.ogg", 3, -1);
  SetSoundHandleVolume(EngineVolume(bgmVolume), jingle);
  PlaySoundHandle(jingle, PLAY_MODE_ASYNC, 1);

  ClearDrawTarget(nullptr);
  BlitGraph(228, 188, labelStrips[1], 1);
  // Safe to index because LoadRoundMap has just set round to 1..9.
  BlitGraph(284, 188, digits[round], 1);
  PresentScreen();
  hurryY = 416;

  ClearDrawTarget(nullptr);
  // The previous round's pictures are no longer drawn.
  ReleaseGraph(fieldGraph, 0);
  ReleaseGraph(blockGraph, 0);
  fieldGraph = ReadGraphFile(fieldPaths[round], 0);
  blockGraph = ReadGraphFile(blockPaths[round], 0);
  bgmSound = LoadSoundHandleFromFile(bgmPaths[round], 3, -1);

  background = CreateBlankGraph(512, 384, 0);
  BlitGraph(0, 0, fieldGraph, 0);
  // Bottom rows first: each block's top face lies over the block below it.
  for (int r = GRID_ROWS - 1; r >= 1; --r)
    for (int c = 0; c < GRID_COLUMNS; ++c)
      if (IsBlockCell(c, r)) BlitGraph(16 * c, 16 * r - 8, blockGraph, 1);
  // Enemies are painted into the background as egg pictures at their start cells.
  for (int i = 0; i < enemyCount; ++i) BlitGraph(enemyStartX[i], enemyStartY[i], eggs[0], 1);
  // Blacks out the 16-pixel top bar, then draws its labels, three rows of five zeros and five life
  // icons on each side.
  DrawColorRect(0, 0, 512, 16, 0, 1);
  BlitGraph(112, 0, labelStrips[0], 1);
  for (int x = 136; x <= 168; x += 8) BlitGraph(x, 8, digits[0], 1);
  BlitGraph(192, 0, labelStrips[2], 1);
  for (int x = 224; x <= 256; x += 8) BlitGraph(x, 8, digits[0], 1);
  BlitGraph(288, 0, labelStrips[3], 1);
  BlitGraph(336, 0, labelStrips[5], 1);
  for (int x = 360; x <= 392; x += 8) BlitGraph(x, 8, digits[0], 1);
  for (int i = 0; i < 5; ++i) {
    BlitGraph(56 + 8 * i, 4, lifeIcon, 1);
    BlitGraph(416 + 8 * i, 4, lifeIcon, 1);
  }
  // Whatever was drawn since the last clear becomes the round's background picture.
  CopyDrawTargetToGraph(0, 0, 512, 384, background, 0);

  // The round picture stays on screen while the jingle plays.
  WaitWhileSoundPlays(jingle);
  DeleteSoundHandle(jingle, 0);
  SetSoundHandleVolume(EngineVolume(bgmVolume), bgmSound);
  PlaySoundHandle(bgmSound, PLAY_MODE_REPEAT, 1);
}

}  // namespace tumblewick
