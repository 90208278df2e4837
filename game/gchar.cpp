// gchar.cpp -- a character on the block grid: sprites, the two map tests and the shared movement.
#include "game_objects.h"

using namespace tervalo;

namespace tumblewick {

GChar::GChar(const char* spritePath) : Stage() {
  for (int& s : sprites) s = -1;
  ReadDividedGraphFile(spritePath, 12, 4, 3, 32, 32, sprites, 0);
  spriteCount = 12;
  sheetColumns = 4;
  sheetRows = 3;
  jumpLatch = 0;
  jumpSound = -1;
  vx = vy = 0;
  x = y = 0;
  facing = 0;
  airborne = 0;
}

int GChar::GetVerticalMove() {
  // No vertical movement in the side strips where characters wrap around.
  if (x + vx < 8 || x + vx >= 480) return 0;
  const int columns[3] = {x / 16, (x + 16) / 16, (x + 32) / 16};
  auto rowBlocked = [&](int row) {
    return IsBlockCell(columns[0], row) || IsBlockCell(columns[1], row) || IsBlockCell(columns[2], row);
  };
  if (vy > 0 && y < 352) {
    for (int k = 0; k < vy; ++k)
      if (rowBlocked((y + 32 + k) / 16)) return k;
  } else if (vy < 0) {
    for (int k = 0; k >= vy + 1; --k)
      if (rowBlocked((y + k) / 16)) return k;
  }
  return vy;
}

int GChar::IsBlockedSideways() {
  const int nx = x + vx;
  if (nx < 8 || nx >= 480) return 0;
  const int columns[2] = {nx / 16, (nx + 32) / 16};
  const int rows[3] = {y / 16, (y + 15) / 16, (y + 31) / 16};
  for (int c : columns)
    for (int r : rows)
      if (IsBlockCell(c, r)) return 1;
  return 0;
}

void GChar::ApplyVerticalMove(int d) {
  if (airborne && vy != 0 && d == 0) airborne = 0;  // landed
  if (d > 0) airborne = 1;
  y += d;
  vy = d + 1;
  if (vy > 14) vy = 14;  // gravity of one pixel per frame, up to 14
  if (y < 0) {
    y = 0;
    vy = 0;
  }
  if (y > 384) y = 0;  // falling off the bottom comes back at the top
}

void GChar::FallAndWalk() {
  ApplyVerticalMove(GetVerticalMove());
  if (IsBlockedSideways() == 0) x += vx;
  if (x < -28) x = 504;
  else if (x > 508) x = -24;
}

}  // namespace tumblewick
