// screens.cpp -- the title and option menus, the heads-up display, the bonus tally and game over.
#include "screens.h"

#include "game_wait.h"

using namespace tervalo;

namespace tumblewick {

namespace {

// The menus and the tally read the combined keyboard and first pad.
int MenuState() { return ReadInputDeviceState(INPUT_DEVICE_KEYBOARD_PAD_1); }

void ReleaseGraphs(int* graphs, int count) {
  for (int i = 0; i < count; ++i) {
    ReleaseGraph(graphs[i], 0);
    graphs[i] = -1;
  }
}

}  // namespace

// Numbers are drawn right-aligned, with x marking the last digit and 8 pixels per digit. For
// example, 305 at x 168 puts the 5 at 168, the 0 at 160 and the 3 at 152. Negative values show as
// 0.
void DrawNumber(int v, int x, int y, const int digits[10]) {
  if (v < 0) v = 0;
  do {
    BlitGraph(x, y, digits[v % 10], 1);
    v /= 10;
    x -= 8;
  } while (v > 0);
}

int RunTitleScreen(GameOptions& o) {
  o.titleGraph = ReadGraphFile("data/images/title.png", 0);
  ReadDividedGraphFile("data/images/titlefont.png", 4, 1, 4, 112, 8, o.titleStrips, 0);
  ClearDrawTarget(nullptr);
  BlitGraph(0, 0, o.titleGraph, 0);
  // The four items sit 16 pixels apart from y 240. A direction moves the cursor once, then locks
  // until all input is released. Buttons 1 to 3 return the item index; Escape or a closed window
  // returns TITLE_QUIT.
  int item = 0, cursorY = 240, latch = 0, result = TITLE_QUIT;
  if (ProcessFrameEvents() == 0) {
    for (;;) {
      if (IsKeyDown(KEY_CODE_ESCAPE)) break;
      const int s = MenuState();
      if ((s & JOY_STATE_UP) && item > 0 && !latch) {
        --item;
        cursorY -= 16;
        latch = 1;
      }
      if ((s & JOY_STATE_DOWN) && item < 3 && !latch) {
        ++item;
        cursorY += 16;
        latch = 1;
      }
      if (s == 0) latch = 0;
      if (s & BUTTONS_1_TO_3) {
        result = item;
        break;
      }
      BlitGraph(200, cursorY, o.titleStrips[item], 1);
      PresentScreen();
      ClearDrawTarget(nullptr);
      BlitGraph(0, 0, o.titleGraph, 0);
      if (ProcessFrameEvents() != 0) break;
    }
  }
  // The title's pictures are made again at its next visit.
  ReleaseGraphs(&o.titleGraph, 1);
  ReleaseGraphs(o.titleStrips, 4);
  return result;
}

int RunOptionsScreen(GameOptions& o) {
  o.optionGraph = ReadGraphFile("data/images/option.png", 0);
  int meter = ReadGraphFile("data/images/meter.png", 0);
  ReadDividedGraphFile("data/images/menufont.png", 10, 1, 10, 96, 8, o.optionStrips, 0);
  ReadDividedGraphFile("data/images/font_n.bmp", 10, 10, 1, 8, 8, o.digits, 0);
  // row runs 0..6 and wraps both ways, with 6 as the quit line. A button on the quit line returns
  // 0; Escape or a closed window returns 1.
  int row = 0, latch = 0, result = 1;
  for (;;) {
    ClearDrawTarget(nullptr);
    BlitGraph(0, 0, o.optionGraph, 0);
    static const int kMarkX[3] = {128, 216, 304};
    const int c1 = o.player1Control, c2 = o.player2Control;
    if (c1 >= 0 && c1 <= 2) BlitGraph(kMarkX[c1], 160, o.optionStrips[7 + c1], 1);
    // The lives digit moves 32 pixels right per life, so its place also shows the value.
    BlitGraph(144 + 32 * o.player1Lives, 192, o.digits[o.player1Lives], 1);
    if (c2 >= 0 && c2 <= 2) BlitGraph(kMarkX[c2], 256, o.optionStrips[7 + c2], 1);
    BlitGraph(144 + 32 * o.player2Lives, 288, o.digits[o.player2Lives], 1);
    if (ProcessFrameEvents() != 0 || IsKeyDown(KEY_CODE_ESCAPE)) break;
    const int s = MenuState();
    if ((s & JOY_STATE_UP) && !latch) {
      if (--row < 0) row = 6;
      latch = 1;
    }
    if ((s & JOY_STATE_DOWN) && !latch) {
      if (++row > 6) row = 0;
      latch = 1;
    }
    if (s == 0) latch = 0;
    if (row == 6 && (s & BUTTONS_1_TO_3)) {
      result = 0;
      break;
    }
    // Each line lights its heading and itself; the quit line has no value to change.
    struct OptionRow {
      int firstY, firstStrip;
      int secondX, secondY, secondStrip;  // -1: the volume meter
      int GameOptions::*value;
      int maximum;
    };
    // Rows 0..5 each light a heading plus either the volume meter or their own strip. Each value
    // is bounded by 0 and maximum.
    static const OptionRow kRows[6] = {
        {80, 0, 247, 80, -1, &GameOptions::bgmVolume, 16},
        {96, 1, 247, 96, -1, &GameOptions::seVolume, 16},
        {128, 4, 128, 144, 2, &GameOptions::player1Control, 2},
        {128, 4, 128, 176, 3, &GameOptions::player1Lives, 5},
        {224, 5, 128, 240, 2, &GameOptions::player2Control, 2},
        {224, 5, 128, 272, 3, &GameOptions::player2Lives, 5},
    };
    int* value = nullptr;
    int maximum = 0;
    if (row < 6) {
      const OptionRow& r = kRows[row];
      BlitGraph(128, r.firstY, o.optionStrips[r.firstStrip], 1);
      BlitGraph(r.secondX, r.secondY, r.secondStrip < 0 ? meter : o.optionStrips[r.secondStrip], 1);
      value = &(o.*r.value), maximum = r.maximum;
    } else {
      BlitGraph(128, 320, o.optionStrips[6], 1);
    }
    if (value) {
      if (s & JOY_STATE_RIGHT) {
        // The latch is set even at a limit, so holding a direction changes a value by one only.
        if (*value < maximum && !latch) ++*value;
        latch = 1;
      }
      if (s & JOY_STATE_LEFT) {
        if (*value > 0 && !latch) --*value;
        latch = 1;
      }
    }
    // The bars: black hides the meter beyond each value.
    DrawColorRect(247 + 8 * o.bgmVolume, 80, 375, 84, 0, 1);
    // A value of 8 blacks out x 311 to 375 of the meter; a value of 16 leaves the meter whole.
    DrawColorRect(247 + 8 * o.seVolume, 96, 375, 100, 0, 1);
    PresentScreen();
  }
  ReleaseGraphs(&o.optionGraph, 1);
  ReleaseGraphs(&meter, 1);
  ReleaseGraphs(o.optionStrips, 10);
  ReleaseGraphs(o.digits, 10);
  return result;
}

void DrawHud(int highScore, Stage& stage, int score1, int score2, int lives1, int lives2) {
  BlitGraph(0, 0, stage.background, 0);
  // Black hides the icon row beyond the count. For example, 3 lives black out x 80 to 96.
  DrawColorRect(56 + 8 * lives1, 4, 96, 12, 0, 1);
  DrawColorRect(416 + 8 * lives2, 4, 456, 12, 0, 1);
  DrawNumber(highScore, 256, 8, stage.digits);
  DrawNumber(score1, 168, 8, stage.digits);
  DrawNumber(score2, 392, 8, stage.digits);
  // The stage's own clock falls by one per frame here. Once it runs out, the hurry picture rises 2
  // pixels per frame and stops at -32.
  if (--stage.roundTimer < 0) {
    stage.roundTimer = 0;
    stage.hurryY -= 2;
    if (stage.hurryY < -32) stage.hurryY = -32;
    BlitGraph(224, stage.hurryY, stage.hurryGraph, 1);
  }
  DrawNumber(stage.roundTimer, 312, 8, stage.digits);
}

namespace {

// talliedPlayers 0 tallies both players, 1 only player 1, and 2 only player 2.
bool Tallies1(const Stage& s) { return s.talliedPlayers == 0 || s.talliedPlayers == 1; }
bool Tallies2(const Stage& s) { return s.talliedPlayers == 0 || s.talliedPlayers == 2; }

void DrawTallyScreen(const Stage& s, int bonusGraph, bool noKill) {
  BlitGraph(0, 0, bonusGraph, 0);
  DrawNumber(s.round, 264, 96, s.digits);
  const bool tallied[2] = {Tallies1(s), Tallies2(s)};
  const int kills[2] = {s.tallyKills1, s.tallyKills2};
  for (int p = 0; p < 2; ++p) {
    if (!tallied[p]) continue;
    const int y = 144 + 96 * p;
    // With no kills at all, RunBonusTally sets each tallied count to 100, so this line shows what
    // remains of a flat bonus of up to 10000.
    if (noKill) {
      BlitGraph(272, y, s.labelStrips[4], 1);
      DrawNumber(AddPoints(0, kills[p] * 100), 408, y, s.digits);
    } else {
      DrawNumber(kills[p], 272, y, s.digits);
      DrawNumber(kills[p], 344, y, s.digits);
    }
    DrawNumber(s.tallyTimeLeft, 304, y + 24, s.digits);
  }
  DrawNumber(s.tallyTotal1, 304, 192, s.digits);
  DrawNumber(s.tallyTotal2, 304, 288, s.digits);
  PresentScreen();
}

}  // namespace

void RunBonusTally(Stage& s) {
  // This shows the round's last frame, which StepFrame held back.
  PresentScreen();
  DeleteSoundHandle(s.bgmSound, 0);
  s.bgmSound = -1;
  Sleep(1000);
  ReleaseGraph(s.background, 0);
  s.background = -1;
  ClearDrawTarget(nullptr);

  int bonusGraph = ReadGraphFile("data/images/bonus.png", 0);
  s.clearJingle = LoadSoundHandleFromFile("data/sounds/jingle-clear04-wav.ogg", 3, -1);
  int countSound = LoadSoundHandleFromFile("data/sounds/scoreup.ogg", 3, -1);
  SetSoundHandleVolume(EngineVolume(s.bgmVolume), s.clearJingle);
  SetSoundHandleVolume(EngineVolume(s.bgmVolume), countSound);
  PlaySoundHandle(s.clearJingle, PLAY_MODE_ASYNC, 1);
  s.tallyTimeLeft = s.roundTimer;
  const bool noKill = s.tallyKills1 == 0 && s.tallyKills2 == 0;
  if (noKill) {
    if (Tallies1(s)) s.tallyKills1 = 100;
    if (Tallies2(s)) s.tallyKills2 = 100;
  }
  DrawTallyScreen(s, bonusGraph, noKill);
  WaitWhileSoundPlays(s.clearJingle);
  PlaySoundHandle(countSound, PLAY_MODE_REPEAT, 1);

  const bool t1 = Tallies1(s), t2 = Tallies2(s);
  auto addTo = [&](int amount) {
    if (t1) s.tallyTotal1 = AddPoints(s.tallyTotal1, amount);
    if (t2) s.tallyTotal2 = AddPoints(s.tallyTotal2, amount);
  };
  // Each pass pays each tallied player one kill at 100 points plus 10 time points. For example, 2
  // kills and 25 time left give 225 over three passes. The loop ends only when all counts are
  // zero.
  do {
    DrawTallyScreen(s, bonusGraph, noKill);
    ProcessFrameEvents();  // keeps the window answering; a quit ends the game after the tally
    if (t1 && s.tallyKills1 > 0) {
      --s.tallyKills1;
      s.tallyTotal1 = AddPoints(s.tallyTotal1, 100);
    }
    if (t2 && s.tallyKills2 > 0) {
      --s.tallyKills2;
      s.tallyTotal2 = AddPoints(s.tallyTotal2, 100);
    }
    if (s.tallyTimeLeft > 10) {
      s.tallyTimeLeft -= 10;
      addTo(10);
    } else {
      addTo(s.tallyTimeLeft);
      s.tallyTimeLeft = 0;
    }
    // A button pays out everything still due at once.
    if (MenuState() & BUTTONS_1_TO_3) {
      if (t1) s.tallyTotal1 = AddPoints(s.tallyTotal1, AddPoints(s.tallyKills1 * 100, s.tallyTimeLeft));
      if (t2) s.tallyTotal2 = AddPoints(s.tallyTotal2, AddPoints(s.tallyKills2 * 100, s.tallyTimeLeft));
      s.tallyKills1 = s.tallyKills2 = 0;
      s.tallyTimeLeft = 0;
    }
  } while (s.tallyKills1 != 0 || s.tallyKills2 != 0 || s.tallyTimeLeft != 0);
  StopSoundHandle(countSound);
  DrawTallyScreen(s, bonusGraph, noKill);
  Sleep(500);
  // The tally's picture and sounds are made again at the next round end.
  ReleaseGraph(bonusGraph, 0);
  DeleteSoundHandle(countSound, 0);
  DeleteSoundHandle(s.clearJingle, 0);
  s.clearJingle = -1;
}

void ShowGameOverScreen(GameOptions& o) {
  // The top 16 rows of the draw target, still showing the last frame's scores, are kept and pasted
  // over the game-over picture.
  o.gameOverStrip = CreateBlankGraph(512, 16, 0);
  CopyDrawTargetToGraph(0, 0, 512, 16, o.gameOverStrip, 0);
  ClearDrawTarget(nullptr);
  BlitGraphFile(0, 0, "data/images/gameover.png", 0);
  BlitGraph(0, 0, o.gameOverStrip, 0);
  PresentScreen();
  int jingle = LoadSoundHandleFromFile("data/sounds/jingle-gameover03-wav.ogg", 3, -1);
  SetSoundHandleVolume(EngineVolume(o.bgmVolume), jingle);
  PlaySoundHandle(jingle, PLAY_MODE_ASYNC, 1);
}

}  // namespace tumblewick
