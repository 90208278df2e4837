// game_session.h -- one run of the game: the objects of a game and the steps the driver strings
// together (start-up, title, rounds, frames, round end, game over). Tests drive the same steps.
#pragma once

#include "game_objects.h"

namespace tumblewick {

struct GameSession {
  GameOptions options;
  Stage* stage = nullptr;
  MyChar* player1 = nullptr;
  MyChar* player2 = nullptr;
  EnemyChar* enemies = nullptr;
  ItemStage* items = nullptr;
  int roundClear = 0;
};

enum class FrameResult { Continue, RoundEnd, GameOver, Quit };

inline constexpr int PLAYER1_START_X = 96;
inline constexpr int PLAYER2_START_X = 426;

// Window, screen mode and engine start; then the colour key and the back screen. 0, or -1 when the
// engine cannot start.
int StartGameEngine();
// Makes the objects of a new game (they load their pictures and sounds).
void MakeGameObjects(GameSession& g);
// Frees them, releasing every graphic and sound.
void FreeGameObjects(GameSession& g);
// Applies the options to the players and objects for a one- or two-player game.
void SetUpPlayers(GameSession& g, int twoPlayers);
void StartRoundAll(GameSession& g);
FrameResult StepFrame(GameSession& g);
void EndRound(GameSession& g);
// Frees the game's objects, shows game over and waits for a button: 0, or -1 on quit.
int RunGameOver(GameSession& g);

// The whole program: returns 0 after a quit, -1 when the engine does not start.
int RunTumblewick();

}  // namespace tumblewick
