// my_char.cpp -- a player: controls, walking and jumping, glue blobs, the death sequence and lives.
#include "game_objects.h"

using namespace tervalo;

namespace tumblewick {

namespace {
const int kStartY = 288;
}

MyChar::MyChar(const char* spritePath) : GChar(spritePath) {
  blobX = blobY = 0;
  dying = 0;
  lifeLost = 0;
  deathTime = 0;
  invincible = 0;
  animFrame = animTick = 0;
  fireLatch = 0;
  blobOut = 0;
  blobVx = blobFall = 0;
  score = 0;
  x = 96;
  y = kStartY;
  lives = 3;
  inputDevice = INPUT_DEVICE_KEYBOARD_PAD_1;
  controlOption = 0;
  jumpSound = LoadSoundHandleFromFile("data/sounds/tm2_put003.wav", 3, -1);
  hitSound = LoadSoundHandleFromFile("data/sounds/tm2_hit004.wav", 3, -1);
}

void MyChar::ResetPlayerForRound() {
  blobX = blobY = 0;
  dying = 0;
  lifeLost = 0;
  deathTime = 0;
  // Each round start and each lost life gives 180 frames of invincibility, shown by DrawPlayer's
  // flash.
  invincible = 180;
  x = 96;
  y = kStartY;
  animFrame = animTick = 0;
  fireLatch = 0;
  blobOut = 0;
  SetSoundHandleVolume(EngineVolume(seVolume), jumpSound);
  SetSoundHandleVolume(EngineVolume(seVolume), hitSound);
  // Any other controlOption keeps the device chosen before.
  switch (controlOption) {
    case 0: inputDevice = INPUT_DEVICE_KEYBOARD; break;
    case 1: inputDevice = INPUT_DEVICE_PAD_1; break;
    case 2: inputDevice = INPUT_DEVICE_PAD_1 + 1; break;
    default: break;
  }
  LoadRoundMap();
}

void MyChar::StepPlayer(int startX, int touched) {
  // Once dying starts, the death step runs every frame whatever the touches.
  if (dying || (invincible == 0 && touched)) {
    StepPlayerDeath();
  } else {
    ReadPlayerControls();
    FallAndWalk();
    DrawPlayer();
    StepBlob();
    if (invincible > 0) --invincible;
  }
  // A player with 0 lives is still in play. The next loss makes -1 and takes the player out, so 3
  // lives allow four losses.
  if (lifeLost) {
    --lives;
    dying = 0;
    x = startX;
    y = kStartY;
    invincible = 180;
    lifeLost = 0;
  }
}

void MyChar::ReadPlayerControls() {
  // vx is rebuilt every frame, so the player stops at once when no direction is held.
  vx = 0;
  const int s = ReadInputDeviceState(inputDevice);
  if (s & JOY_STATE_LEFT) {
    facing = 1;
    vx = -4;
  }
  if (s & JOY_STATE_RIGHT) {  // right wins when both are held
    facing = 0;
    vx = 4;
  }
  if (!(s & (JOY_STATE_LEFT | JOY_STATE_RIGHT))) animFrame = 0;
  if (s & JUMP_BUTTONS) {
    if (!airborne && jumpLatch == 0) {
      PlaySoundHandle(jumpSound, PLAY_MODE_ASYNC, 1);
      vy = -14;
      airborne = 1;
    }
    jumpLatch = 1;  // a jump needs a new press
  } else {
    jumpLatch = 0;
  }
  if (s & FIRE_BUTTON) {
    if (fireLatch == 0) ShootGlue();
    fireLatch = 1;
  } else {
    fireLatch = 0;
  }
}

void MyChar::DrawPlayer() {
  if (airborne) animFrame = 2;
  int sprite;
  // Sprites 0-3 walk right and 4-7 walk left, with 2 and 6 used in the air. Sprites 10 and 11 show
  // the fire button held.
  if (facing == 1) sprite = fireLatch ? 11 : animFrame + 4;
  else sprite = fireLatch ? 10 : animFrame;
  if (animTick == 2 && invincible > 0) sprite = 9;  // a flash every third frame
  BlitGraph(x, y, sprites[sprite], 1);
  if (++animTick == 3) {
    ++animFrame;
    animTick = 0;
  }
  if (animFrame > 3) animFrame = 0;
}

void MyChar::ShootGlue() {
  if (blobOut) return;
  blobOut = 1;
  blobY = y + 14;
  if (facing == 0) {
    blobX = x + 27;
    blobVx = 8;
  } else {
    blobX = x - 8;
    blobVx = -8;
  }
  blobFall = 0;
}

void MyChar::StepBlob() {
  if (!blobOut) return;
  // The blob drops 0, 1, 2, ... pixels on successive steps and ends once it would pass 24 pixels
  // below the player. Launched from y + 14, it is drawn five times over 40 pixels.
  const int newY = blobY + blobFall;
  if (newY > y + 24) {
    blobOut = 0;
    blobX = blobY = 0;
    return;
  }
  blobX += blobVx;
  blobY = newY;
  ++blobFall;
  BlitGraph(blobX, blobY, glueGraph, 1);
}

void MyChar::StepPlayerDeath() {
  BlitGraph(x, y, sprites[8], 1);
  if (!dying) {
    vy = -8;
    PlaySoundHandle(hitSound, PLAY_MODE_ASYNC, 1);
    deathTime = GetTickMilliseconds(0);
  }
  dying = 1;
  // The death is timed by the clock, not by frames. The body hangs for 300 ms, then moves with
  // gravity, and the life is lost after 1500 ms.
  const int elapsed = (GetTickMilliseconds(0) - deathTime) & 0x7FFFFFFF;
  if (elapsed > 300) ApplyVerticalMove(vy);  // the body hops up and falls through everything
  // At or above the top, the body is parked 32 pixels above the screen, and this repeats every
  // frame. It also catches the wrap from the bottom to y 0.
  if (y <= 0) {
    y = -32;
    vy = 0;
  }
  if (elapsed > 1500) lifeLost = 1;
}

}  // namespace tumblewick
