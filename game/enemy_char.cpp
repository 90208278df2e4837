// enemy_char.cpp -- all enemies of a round: walking, hopping and flying, glue, kicked slides with
// chained points, knock-outs, eggs and hatching.
#include <cstring>

#include "game_objects.h"

using namespace tervalo;

namespace tumblewick {

namespace {

// True when two 32-by-32 boxes with top-left corners (ax, ay) and (bx, by) share a pixel, meaning
// each axis differs by 31 or less.
bool Overlaps(int ax, int ay, int bx, int by) {
  return ax - bx >= -31 && ax - bx <= 31 && ay - by >= -31 && ay - by <= 31;
}

}  // namespace

// The base loads kame.bmp into sprites, but enemies draw only from kindSprites: one 12-frame sheet
// per kind, cut 4 by 3 into 32-pixel frames. level starts at -1 so that the first rise in
// StartRoundAll gives 0.
EnemyChar::EnemyChar() : GChar("data/images/kame.bmp") {
  kickSound = LoadSoundHandleFromFile("data/sounds/tm2_slash003.wav", 3, -1);
  knockoutSound = LoadSoundHandleFromFile("data/sounds/tm2_hit005.wav", 3, -1);
  static const char* const kSheets[3] = {"data/images/kame.bmp", "data/images/usagi.png", "data/images/buta.png"};
  for (int k = 0; k < 3; ++k) {
    for (int& s : kindSprites[k]) s = -1;
    ReadDividedGraphFile(kSheets[k], 12, 4, 3, 32, 32, kindSprites[k], 0);
  }
  animFrame = animTick = 0;
  curStuck = curState = curStartX = curStartY = curEggTime = curDyingTime = 0;
  current = 0;
  level = -1;
  spare = 0;
  framePoints[0] = framePoints[1] = 0;
  kills[0] = kills[1] = 0;
  for (int i = 0; i < MAX_ENEMIES; ++i) {
    facingOf[i] = 1;
    airborneOf[i] = vxOf[i] = vyOf[i] = stuckOf[i] = stateOf[i] = 0;
    dyingOf[i] = 30;
    pointsOf[i] = 0;
    eggTimeOf[i] = 0;
    kickerOf[i] = 0;
  }
  for (int p = 0; p < 2; ++p) {
    playerX[p] = playerY[p] = playerFacing[p] = playerBlobX[p] = playerBlobY[p] = 0;
    playerInGame[p] = playerBlobOut[p] = 0;
    touched[p] = 0;
  }
}

// Zeroing vx on a block makes the walker and hopper cases of MoveEnemy draw a new random direction
// next frame, and keeps a flyer in place sideways for this frame.
int EnemyChar::IsBlockedSideways() {
  int blocked = GChar::IsBlockedSideways();
  if (blocked) vx = 0;
  return blocked;
}

// Every slot is cleared, not only the first enemyCount. Each game object carries its own Stage, so
// this object reads the round's map itself to stay in step with the others.
void EnemyChar::ResetEnemiesForRound() {
  for (int i = 0; i < MAX_ENEMIES; ++i) {
    facingOf[i] = 1;
    airborneOf[i] = vxOf[i] = vyOf[i] = stuckOf[i] = stateOf[i] = 0;
    enemyX[i] = enemyY[i] = 0;
    pointsOf[i] = 0;
    eggTimeOf[i] = 0;
    kickerOf[i] = 0;
    dyingOf[i] = 30;
  }
  kills[0] = kills[1] = 0;
  LoadRoundMap();
  SetSoundHandleVolume(EngineVolume(seVolume), kickSound);
  SetSoundHandleVolume(EngineVolume(seVolume), knockoutSound);
}

// GChar's movement works on one set of fields, so each enemy's slot is copied in before its step
// and copied back by StoreCurrent after it. The start position is read but never written back.
void EnemyChar::LoadCurrent(int i) {
  current = i;
  x = enemyX[i];
  y = enemyY[i];
  vx = vxOf[i];
  vy = vyOf[i];
  airborne = airborneOf[i];
  facing = facingOf[i];
  curStuck = stuckOf[i];
  curState = stateOf[i];
  curDyingTime = dyingOf[i];
  curEggTime = eggTimeOf[i];
  curStartX = enemyStartX[i];
  curStartY = enemyStartY[i];
}

void EnemyChar::StoreCurrent() {
  const int i = current;
  enemyX[i] = x;
  enemyY[i] = y;
  vxOf[i] = vx;
  vyOf[i] = vy;
  airborneOf[i] = airborne;
  facingOf[i] = facing;
  stuckOf[i] = curStuck;
  stateOf[i] = curState;
  dyingOf[i] = curDyingTime;
  eggTimeOf[i] = curEggTime;
}

// touched and framePoints are rebuilt on every call, so the frame loop must read them after this
// call and before the next.
void EnemyChar::UpdateEnemies() {
  if (--roundTimer < 0) roundTimer = 0;
  touched[0] = touched[1] = 0;
  framePoints[0] = framePoints[1] = 0;
  for (int i = 0; i < enemyCount; ++i) {
    LoadCurrent(i);
    if (curState == ENEMY_EGG) {
      StepEnemyEgg();
    } else if (curState == ENEMY_KNOCKED_OUT) {
      StepEnemyKnockout();
    } else {
      // Glue sticks only while the round clock runs. The test area reaches from 31 pixels left of
      // and above the blob to 7 pixels right of and below it. Each hit resets the count to 120
      // frames.
      if (roundTimer > 0) {
        for (int p = 0; p < 2; ++p) {
          if (!playerInGame[p] || !playerBlobOut[p]) continue;
          const int dx = x - playerBlobX[p], dy = y - playerBlobY[p];
          if (dx >= -31 && dx <= 7 && dy >= -31 && dy <= 7) curStuck = 120;
        }
      }
      MoveEnemy();
      DrawEnemy();
      // The touch test comes after the move. A free, unstuck enemy marks the player as touched. A
      // stuck or sliding one is kicked instead, and the kick is credited to that player.
      for (int p = 0; p < 2; ++p) {
        if (!playerInGame[p] || !Overlaps(x, y, playerX[p], playerY[p])) continue;
        if (curStuck == 0 && curState == ENEMY_FREE) {
          touched[p] = 1;
        } else {
          curState = ENEMY_SLIDING;
          kickerOf[i] = p;
        }
      }
    }
    StoreCurrent();
  }
}

void EnemyChar::MoveEnemy() {
  const int r = PickRandomNumber(1);
  if (curState == ENEMY_SLIDING) {
    SlideKickedEnemy();
    return;
  }
  if (curStuck > 0) {
    --curStuck;  // a stuck enemy does not move
    return;
  }
  // Speed grows with level: at level 0 a walker moves 2 pixels per frame, and the hopper and flyer
  // move 1.
  const int L = level;
  switch (enemyKind[current]) {
    case 0:  // walks
      // While in the air or stopped, a walker draws a new direction every frame. It turns to face
      // its motion only on the ground.
      if (airborne || vx == 0) vx = r == 1 ? L + 2 : -(L + 2);
      if (!airborne) {
        if (vx < 0) facing = 1;
        else if (vx > 0) facing = 0;
      }
      FallAndWalk();
      break;
    case 1:  // walks and hops
      // r is shared with the direction choice below, so a hop and a rightward start come from the
      // same draw.
      if (!airborne && r == 1) {
        vy = -7;
        airborne = 1;
      }
      if (vx == 0) {
        if (r == 1) {
          vx = L + 1;
          facing = 0;
        } else {
          vx = -(L + 1);
          facing = 1;
        }
      }
      FallAndWalk();
      break;
    case 2: {  // flies
      if (vy == 0) vy = PickRandomNumber(1) == 1 ? -(L + 1) : L + 1;
      if (vx == 0) {
        if (PickRandomNumber(1) == 1) {
          vx = -(L + 1);
          facing = 1;
        } else {
          vx = L + 1;
          facing = 0;
        }
      }
      const int d = GetVerticalMove();
      y += d;
      vy = d;  // a blocked flyer stops and picks a new vertical direction next frame
      if (y > 384 || y < 0) {
        y = 0;
        vy = 1;
      }
      IsBlockedSideways();
      x += vx;
      if (x < -28) x = 504;
      else if (x > 508) x = -24;
      break;
    }
    default:
      break;
  }
}

void EnemyChar::DrawEnemy() {
  const int kind = enemyKind[current];
  const bool free = curStuck == 0 && curState == ENEMY_FREE;
  int sprite;
  // Frames 0-1 walk right and 2-3 walk left; 8-9 and 10-11 do the same once the clock is out.
  // Frames 4 and 5 show a stuck or sliding enemy.
  if (facing == 1) sprite = free ? animFrame + (roundTimer == 0 ? 10 : 2) : 5;
  else sprite = free ? animFrame + (roundTimer == 0 ? 8 : 0) : 4;
  if (kind >= 0 && kind < 3) BlitGraph(x, y, kindSprites[kind][sprite], 1);
  // animTick is shared and counts once per drawn enemy, so the limit scales with the enemy count:
  // with 3 enemies it is 12, reached every 4 frames.
  if (++animTick >= 3 * (enemyCount + 1)) {
    ++animFrame;
    animTick = 0;
  }
  if (animFrame > 1) animFrame = 0;
}

void EnemyChar::SlideKickedEnemy() {
  const int i = current;
  const int kickerFacing = playerFacing[kickerOf[i]];
  // A nonzero stuck count marks the first frame of a kick. The enemy then slides 8 pixels per
  // frame the way the kicker faces, and later frames keep that vx.
  if (curStuck != 0) {
    PlaySoundHandle(kickSound, PLAY_MODE_ASYNC, 1);
    curStuck = 0;
    vx = kickerFacing == 1 ? -8 : 8;
  }
  for (int j = 0; j < enemyCount; ++j) {
    // Each free enemy hit is knocked out, and the points chain doubles. The first victim gets 100
    // and the slider 200. The second victim gets 400 and the slider 800, and the third victim gets
    // 1600. All of these points go to the same kicker.
    if (j == i || stateOf[j] != ENEMY_FREE || !Overlaps(x, y, enemyX[j], enemyY[j])) continue;
    PlaySoundHandle(knockoutSound, PLAY_MODE_ASYNC, 1);
    stateOf[j] = ENEMY_KNOCKED_OUT;
    stuckOf[j] = 0;
    pointsOf[j] = pointsOf[i] == 0 ? 100 : DoublePoints(pointsOf[i]);
    pointsOf[i] = DoublePoints(pointsOf[j]);
    kickerOf[j] = kickerOf[i];
  }
  x += vx;  // a slide ignores blocks and does not fall
  // Off screen, the slider stays in the sliding state and runs its knock-out count every frame. A
  // slide that hit nothing is worth 100.
  if (x <= -32 || x >= 512) {
    if (pointsOf[i] == 0) pointsOf[i] = 100;
    StepEnemyKnockout();
  }
}

void EnemyChar::StepEnemyKnockout() {
  const int i = current;
  --curDyingTime;
  if (curDyingTime % 3 == 0) {
    const int kind = enemyKind[i];
    if (kind >= 0 && kind < 3) BlitGraph(x, y, kindSprites[kind][facing == 1 ? 2 : 0], 1);
  }
  // Starting from 30, the count goes negative after 31 steps. At that point the kill and points go
  // to the kicker, and the enemy becomes an egg for 300 frames.
  if (curDyingTime < 0) {
    curState = ENEMY_EGG;
    curEggTime = 300;
    const int p = kickerOf[i];
    ++kills[p];
    framePoints[p] = AddPoints(framePoints[p], pointsOf[i]);
    pointsOf[i] = 0;
  }
}

void EnemyChar::StepEnemyEgg() {
  --curEggTime;
  int picture = 4;
  if (curEggTime >= 120) picture = 0;
  else if (curEggTime >= 90) picture = 1;
  else if (curEggTime >= 60) picture = 2;
  else if (curEggTime >= 30) picture = 3;
  // Hatching puts the enemy 8 pixels above its start, at rest, so MoveEnemy picks fresh
  // directions. It also refills the knock-out count.
  if (curEggTime < 0) {
    curState = ENEMY_FREE;
    curEggTime = 0;
    vx = vy = 0;
    curDyingTime = 30;
    x = curStartX;
    y = curStartY - 8;
    return;
  }
  BlitGraph(curStartX, curStartY, eggs[picture], 1);
}

}  // namespace tumblewick
