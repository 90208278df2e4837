// screens.h -- the title and option menus, the heads-up display, the bonus tally and game over.
#pragma once

#include "game_objects.h"

namespace tumblewick {

// Title menu results.
inline constexpr int TITLE_ONE_PLAYER = 0;
inline constexpr int TITLE_TWO_PLAYERS = 1;
inline constexpr int TITLE_OPTIONS = 2;
inline constexpr int TITLE_EXIT = 3;
inline constexpr int TITLE_QUIT = 4;

int RunTitleScreen(GameOptions& options);
// 0 back to the title, 1 quit.
int RunOptionsScreen(GameOptions& options);
void DrawHud(int highScore, Stage& stage, int score1, int score2, int lives1, int lives2);
void RunBonusTally(Stage& stage);
void ShowGameOverScreen(GameOptions& options);

// Draws v >= 0 right-aligned: its last digit at (x, y), the others to the left, 8 pixels apart.
void DrawNumber(int v, int x, int y, const int digits[10]);

}  // namespace tumblewick
