// game_session.cpp -- the game's driver: start-up, the title, the round and frame loops, the round
// end and game over.
#include "game_session.h"

#include "game_wait.h"
#include "screens.h"

using namespace tervalo;

namespace tumblewick {

int StartGameEngine() {
  SetMainWindowIcon(102);
  SetMainWindowTitle("Tumblewick ver. 0.3");
  RequestScreenMode(512, 384, 16, 60);
  ChangeWindowMode(1);
  if (StartUpEngine() != 0) return -1;
  SetImageColorKey(255, 0, 255);  // magenta is transparent in every picture
  SelectDrawTarget(DRAW_TARGET_BACK);
  return 0;
}

void MakeGameObjects(GameSession& g) {
  g.stage = new Stage();
  g.player1 = new MyChar("data/images/player1.png");
  g.player2 = new MyChar("data/images/player2.png");
  g.enemies = new EnemyChar();
  g.items = new ItemStage();
}

namespace {

// Every object's graphics and sounds are released before the object itself goes.
template <typename T>
void FreeGameObject(T*& object) {
  ReleaseGameResources();
  delete object;
  object = nullptr;
}

}  // namespace

void FreeGameObjects(GameSession& g) {
  FreeGameObject(g.stage);
  FreeGameObject(g.player1);
  FreeGameObject(g.player2);
  FreeGameObject(g.enemies);
  FreeGameObject(g.items);
}

void SetUpPlayers(GameSession& g, int twoPlayers) {
  const GameOptions& o = g.options;
  g.player1->lives = o.player1Lives;
  // A negative lives value marks a player out of the game. In a one-player game, player 2 also
  // gets none of the other settings.
  g.player2->lives = -1;  // takes no part
  g.stage->bgmVolume = o.bgmVolume;
  g.player1->seVolume = o.seVolume;
  g.enemies->seVolume = o.seVolume;
  g.items->seVolume = o.seVolume;
  g.player1->controlOption = o.player1Control;
  if (twoPlayers) {
    g.player2->lives = o.player2Lives;
    g.player2->seVolume = o.seVolume;
    g.player2->controlOption = o.player2Control;
  }
}

void StartRoundAll(GameSession& g) {
  g.roundClear = 0;
  g.stage->StartRound();
  g.player1->ResetPlayerForRound();
  g.player2->ResetPlayerForRound();
  g.enemies->ResetEnemiesForRound();
  ItemStage& items = *g.items;
  items.allCollected = 0;
  items.LoadRoundMap();
  for (int& c : items.collected) c = 0;
  SetSoundHandleVolume(items.seVolume, items.itemSound);  // the 0..16 setting itself
  // This is tested after StartRound has advanced the round, so level rises each time the round
  // becomes 1.
  if (g.stage->round == 1) g.enemies->level += 1;  // each pass through the nine rounds is faster
  g.player1->x = PLAYER1_START_X;
  g.player1->y = 288;
  // ResetPlayerForRound put both players at x 96, so player 2 is moved to its own start here.
  g.player2->x = PLAYER2_START_X;
  g.player2->y = 288;
}

namespace {

void CopyPlayerIntoEnemyView(EnemyChar& e, int p, const MyChar& player) {
  e.playerX[p] = player.x;
  e.playerY[p] = player.y;
  e.playerFacing[p] = player.facing;
  e.playerBlobX[p] = player.blobX;
  e.playerBlobY[p] = player.blobY;
  e.playerBlobOut[p] = player.blobOut;
  // This copy runs every frame before UpdateEnemies, whose touch, kick and glue tests read only
  // these copies.
  e.playerInGame[p] = player.lives >= 0;  // a player out of the game cannot kick or be touched
}

void StepPlayerInPlay(GameSession& g, MyChar& player, int p, int startX) {
  if (player.lives < 0) return;
  player.StepPlayer(startX, g.enemies->touched[p]);
  // CollectItems resets its framePoints on every call, so each player scores only its own pickups.
  // For example, a 400 chain plus one item adds 500.
  g.items->CollectItems(player.x, player.y);
  player.score = AddPoints(player.score, AddPoints(g.enemies->framePoints[p], g.items->framePoints));
  if (player.score > g.options.highScore) g.options.highScore = player.score;
}

}  // namespace

FrameResult StepFrame(GameSession& g) {
  const int t0 = GetTickMilliseconds(0);
  ClearDrawTarget(nullptr);
  DrawHud(g.options.highScore, *g.stage, g.player1->score, g.player2->score, g.player1->lives, g.player2->lives);
  CopyPlayerIntoEnemyView(*g.enemies, 0, *g.player1);
  CopyPlayerIntoEnemyView(*g.enemies, 1, *g.player2);
  g.enemies->UpdateEnemies();
  StepPlayerInPlay(g, *g.player1, 0, PLAYER1_START_X);
  StepPlayerInPlay(g, *g.player2, 1, PLAYER2_START_X);
  // The last frame is not presented: the back screen keeps it for what follows.
  if (g.player1->lives < 0 && g.player2->lives < 0) return FrameResult::GameOver;
  if (g.roundClear) return FrameResult::RoundEnd;
  if (g.items->allCollected) g.roundClear = 1;  // the round ends after one more frame
  PresentScreen();
  // The mask keeps the difference non-negative across a clock wrap. A 10 ms frame sleeps 6 ms,
  // keeping frames about 16 ms apart.
  const int elapsed = (GetTickMilliseconds(0) - t0) & 0x7FFFFFFF;
  if (elapsed < 16) Sleep(uint32_t(16 - elapsed));
  if (ProcessFrameEvents() != 0 || IsKeyDown(KEY_CODE_ESCAPE)) return FrameResult::Quit;
  return FrameResult::Continue;
}

void EndRound(GameSession& g) {
  Stage& s = *g.stage;
  s.tallyTotal1 = g.player1->score;
  s.tallyTotal2 = g.player2->score;
  s.tallyKills1 = g.enemies->kills[0];
  s.tallyKills2 = g.enemies->kills[1];
  // With one player out, talliedPlayers names the other one, and the absent player's kills are
  // cleared. This is needed because the tally ends only when both kill counts reach zero.
  if (g.player1->lives < 0) {
    s.talliedPlayers = 2;
    s.tallyKills1 = 0;
  } else if (g.player2->lives < 0) {
    s.talliedPlayers = 1;
    s.tallyKills2 = 0;
  } else {
    s.talliedPlayers = 0;
  }
  RunBonusTally(s);
  g.player1->score = s.tallyTotal1;
  g.player2->score = s.tallyTotal2;
}

int RunGameOver(GameSession& g) {
  // Freeing comes first, but the back screen still holds the last frame, which StepFrame never
  // presented.
  FreeGameObjects(g);
  ShowGameOverScreen(g.options);
  int result = 0;
  for (;;) {
    if (ProcessFrameEvents() != 0 || IsKeyDown(KEY_CODE_ESCAPE)) {
      result = -1;
      break;
    }
    if (ReadInputDeviceState(INPUT_DEVICE_KEYBOARD_PAD_1) & BUTTONS_1_TO_3) break;
    Sleep(1);
  }
  ReleaseGraph(g.options.gameOverStrip, 0);
  g.options.gameOverStrip = -1;
  // This also frees the jingle ShowGameOverScreen started, whose handle is not kept.
  DeleteAllSoundHandles(0);
  return result;
}

namespace {

// Title and options until a game is chosen: 0 one player, 1 two players, -1 quit.
int ChooseGame(GameSession& g) {
  for (;;) {
    // Waiting for release keeps the button that closed one screen from acting on the next.
    if (WaitForInputRelease() != 0) return -1;
    switch (RunTitleScreen(g.options)) {
      case TITLE_ONE_PLAYER: return 0;
      case TITLE_TWO_PLAYERS: return 1;
      case TITLE_OPTIONS:
        if (RunOptionsScreen(g.options) != 0) return -1;
        break;
      default: return -1;
    }
  }
}

}  // namespace

int RunTumblewick() {
  if (StartGameEngine() != 0) return -1;
  GameSession g;
  bool quit = false;
  while (!quit) {
    // Fresh objects are made for every game, because RunGameOver freed the previous ones.
    MakeGameObjects(g);
    const int players = ChooseGame(g);
    if (players < 0) break;
    SetUpPlayers(g, players);
    bool gameOver = false;
    while (!quit && !gameOver) {
      StartRoundAll(g);
      for (;;) {
        const FrameResult r = StepFrame(g);
        if (r == FrameResult::Continue) continue;
        if (r == FrameResult::Quit) quit = true;
        if (r == FrameResult::GameOver) gameOver = true;
        if (r == FrameResult::RoundEnd) EndRound(g);
        break;
      }
    }
    if (gameOver && RunGameOver(g) != 0) quit = true;
  }
  // A quit from a menu or during play leaves objects allocated. After a game over they are already
  // freed, and stage is null.
  if (g.stage) FreeGameObjects(g);
  ShutDownEngine();
  return 0;
}

}  // namespace tumblewick
