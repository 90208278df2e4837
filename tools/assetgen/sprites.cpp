// sprites.cpp -- the players, the three enemy kinds, eggs, items, glue and the small heads-up pictures.
#include <cmath>

#include "font.h"
#include "pictures.h"

namespace assetgen {

namespace {

// Draws every character and heads-up picture into Canvas objects from ellipses, rects and lines,
// then inks the edge with Outline. PlayerPicture and EnemyPicture each build one 32 x 32 cell
// facing right. PlaceCell copies a cell into a 128 x 96 sheet with four cells per row, mirroring
// it when asked, so each left-facing frame is the mirror of a right-facing one. Drawing order
// matters throughout: later shapes cover earlier ones, and KEY rectangles cut pieces away. Outline
// runs after all the colour so the ink follows the final shape. kInk is the outline colour they
// share.
const uint32_t kInk = 0x1E1418;  // outline of every sprite

// A scarf equal to KEY means no scarf band is drawn.
struct PlayerLook {
  uint32_t body, dark, belly, flameOut, flameIn, scarf;
};

enum class Pose { Walk, Dying, Flash, Throw };

void Eye(Canvas& c, double x, double y, bool angry) {
  c.Ellipse(x, y, 2.2, 3.0, Rgb(250, 250, 250));
  c.Rect(int(x) + 1, int(y) - 1, 1, 3, Rgb(20, 20, 30));
  if (angry) c.Line(int(x) - 2, int(y) - 4, int(x) + 2, int(y) - 2, Rgb(20, 20, 30));
}

void CrossEye(Canvas& c, int x, int y) {
  c.Line(x - 2, y - 2, x + 2, y + 2, Rgb(20, 20, 30));
  c.Line(x - 2, y + 2, x + 2, y - 2, Rgb(20, 20, 30));
}

// One player picture facing right in a 32 x 32 canvas.
Canvas PlayerPicture(const PlayerLook& k, Pose pose, int frame) {
  Canvas c(32, 32);
  static const int kBackFoot[4] = {11, 9, 12, 13}, kFrontFoot[4] = {21, 23, 20, 19};
  static const int kFootY[4] = {29, 29, 27, 29};
  // Only Walk animates, so every other pose reads the foot tables at index 0; a Walk frame must be
  // 0..3 to stay inside the four-entry tables.
  int f = pose == Pose::Walk ? frame : 0;
  // The back foot is drawn before the body so the body covers part of it, while the front foot
  // comes after and overlaps the body; frame 1 puts the feet at x 9 and 23.
  c.Ellipse(kBackFoot[f], kFootY[f], 4, 2.5, k.dark);
  c.Ellipse(16, 19, 10, 9.5, k.body);
  c.Ellipse(13, 16, 5, 4, Mix(k.body, Rgb(255, 255, 255), 70));
  c.Ellipse(18, 22, 6, 5, k.belly);
  c.Ellipse(kFrontFoot[f], kFootY[f], 4, 2.5, k.dark);
  // Player one's look has KEY as its scarf, so only player two gets the band and its hanging end.
  if (k.scarf != KEY) {
    c.Rect(8, 23, 17, 3, k.scarf);
    c.Rect(6, 24, 3, 5, k.scarf);
  }
  // Dying swaps the flame for two grey puffs and the eyes for crosses.
  if (pose == Pose::Dying) {
    c.Ellipse(14, 6, 3, 3, Rgb(150, 150, 150));
    c.Ellipse(17, 3, 2.5, 2.5, Rgb(190, 190, 190));
    CrossEye(c, 19, 16);
    CrossEye(c, 25, 16);
    c.Ellipse(22, 22, 2, 2.5, Rgb(60, 20, 20));
  } else {
    c.Ellipse(15, 7, 3.6, 5, k.flameOut);
    c.Ellipse(15.5, 8.5, 2, 3, k.flameIn);
    Eye(c, 19, 16, false);
    Eye(c, 24, 16, false);
    c.Line(20, 22, 23, 22, Rgb(90, 30, 20));
  }
  // Throw replaces the two resting hands with an arm reaching right and a glue ball at its tip.
  if (pose == Pose::Throw) {
    c.Ellipse(26, 19, 4, 2.2, k.body);
    c.Ellipse(30, 18, 2.5, 2.5, Rgb(200, 232, 80));
  } else {
    c.Ellipse(9, 21, 2.5, 2, k.dark);
    c.Ellipse(24, 22, 2.5, 2, k.dark);
  }
  c.Outline(kInk);
  // Silhouette runs after Outline, so the flash frame is made from the picture with its ink
  // already drawn.
  if (pose == Pose::Flash) {
    c.Silhouette(Rgb(255, 255, 235));
  }
  return c;
}

// The index maps onto a 4-column grid of 32-pixel cells, so index 9 lands at x 32, y 64. Working
// on a copy keeps the caller's cell unmirrored, which lets one picture fill both a right cell and
// a mirrored left cell.
void PlaceCell(Canvas& sheet, const Canvas& cell, int index, bool mirror) {
  Canvas copy = cell;
  if (mirror) copy.MirrorX();
  sheet.Blit(copy, (index % 4) * 32, (index / 4) * 32, false);
}

// Glue blobs over a stuck enemy.
void GlueOver(Canvas& c) {
  const uint32_t glue = Rgb(214, 236, 120), shine = Rgb(248, 252, 210);
  Canvas g(32, 32);
  g.Ellipse(11, 12, 6, 5, glue);
  g.Ellipse(20, 16, 7, 6, glue);
  g.Ellipse(14, 22, 8, 4, glue);
  g.Rect(9, 24, 2, 5, glue);
  g.Rect(21, 22, 2, 6, glue);
  g.Ellipse(9, 10, 1.5, 1.2, shine);
  g.Ellipse(18, 13, 2, 1.5, shine);
  for (int i = 0; i < 32 * 32; ++i) {
    // A pixel is touched only when both the glue mask and the enemy have it set, so the coat never
    // spreads onto the background and the sprite keeps its shape.
    if (g.px[size_t(i)] == KEY || c.px[size_t(i)] == KEY) continue;
    // Checkerboard blend reads as a translucent coat at this size.
    int x = i % 32, y = i / 32;
    // Odd squares take pure glue and even squares take the blend: x 3, y 4 sums to 7 and gets
    // glue, while x 3, y 3 gets the mix.
    c.px[size_t(i)] = ((x + y) & 1) ? g.px[size_t(i)] : Mix(c.px[size_t(i)], g.px[size_t(i)], 150);
  }
}

struct EnemyLook {
  uint32_t main, dark, light, accent;
};

// kind 0: walker (a shelled beetle-turtle); 1: hopper (long-eared); 2: flyer (winged, round).
Canvas EnemyPicture(int kind, const EnemyLook& k, int frame, bool stuck, bool angry) {
  Canvas c(32, 32);
  // Only the low bit of frame is used, so frames 0 and 2 look the same.
  int step = frame & 1;
  if (kind == 0) {
    c.Ellipse(3, 21, 3, 2, k.dark);
    c.Ellipse(15, 22, 11, 11, k.main);
    // The KEY rectangle cuts away the lower half of the round shell and leaves a dome. The light
    // band and the legs are then drawn under it, and the legs trade one pixel of length between
    // the two steps.
    c.Rect(3, 22, 25, 11, KEY);
    c.Rect(4, 22, 23, 3, k.light);
    c.Rect(8, 25, 4, 5 - step, k.dark);
    c.Rect(19, 25, 4, 4 + step, k.dark);
    c.Ellipse(10, 17, 3, 2.5, k.dark);
    c.Ellipse(18, 15, 3, 2.5, k.dark);
    c.Ellipse(14, 20, 2.5, 1.5, k.dark);
    c.Ellipse(26, 17, 4.5, 4.5, k.accent);
    if (stuck) {
      c.Line(25, 15, 29, 15, Rgb(20, 20, 30));
    } else {
      Eye(c, 27, 15, angry);
    }
  } else if (kind == 1) {
    // On odd frames the hopper's body, ears and face all drop two pixels to crouch.
    int crouch = step ? 2 : 0;
    c.Ellipse(12, 28, 5, 2.5, k.dark);
    c.Ellipse(22, 28 + (step ? 0 : 0), 5, 2.5, k.dark);
    c.Ellipse(16, 21 + crouch, 9, 7, k.main);
    c.Ellipse(6, 20 + crouch, 2.5, 2.5, k.light);
    c.Ellipse(20, 13 + crouch, 7, 6, k.main);
    c.Ellipse(16, 5 + crouch, 2.2, 5.5, k.main);
    c.Ellipse(21, 4 + crouch, 2.2, 5.5, k.main);
    c.Ellipse(16, 5 + crouch, 1, 3.5, k.accent);
    c.Ellipse(21, 4 + crouch, 1, 3.5, k.accent);
    c.Ellipse(26, 15 + crouch, 1.5, 1.2, k.accent);
    if (stuck) {
      c.Line(21, 12 + crouch, 25, 12 + crouch, Rgb(20, 20, 30));
    } else {
      c.Ellipse(23, 12 + crouch, 1.6, 2, angry ? Rgb(250, 230, 40) : Rgb(200, 30, 40));
      if (angry) c.Line(21, 8 + crouch, 25, 10 + crouch, Rgb(20, 20, 30));
    }
  } else {
    // The wing switches between y 9 and y 16 to flap, and it is drawn last so it lies over the
    // body.
    int wingY = step ? 16 : 9;
    c.Rect(10, 25, 3, 4, k.dark);
    c.Rect(19, 25, 3, 4, k.dark);
    c.Ellipse(16, 18, 11, 9, k.main);
    c.Ellipse(12, 15, 4, 3, k.light);
    c.Ellipse(12, 9, 2.5, 3, k.dark);
    c.Ellipse(20, 9, 2.5, 3, k.dark);
    c.Ellipse(27, 19, 3.2, 3.2, k.accent);
    c.Rect(26, 18, 1, 2, Rgb(90, 30, 40));
    c.Rect(28, 18, 1, 2, Rgb(90, 30, 40));
    if (stuck) {
      c.Line(20, 14, 24, 14, Rgb(20, 20, 30));
    } else {
      Eye(c, 22, 14, angry);
    }
    c.Ellipse(8, wingY, 6, 3, Rgb(250, 250, 255));
    c.Ellipse(8, wingY, 4, 1.5, Rgb(205, 215, 235));
  }
  // Glue goes on before Outline so the ink surrounds the coated picture.
  if (stuck) GlueOver(c);
  c.Outline(kInk);
  return c;
}

}  // namespace

// Player 1 gets the first look and any other number gets the second. Cells 0-3 are the walk frames
// facing right and 4-7 their mirrors; 8 is dying, 9 flash, 10 throw and 11 the mirrored throw.
Canvas MakePlayerSheet(int player) {
  PlayerLook one{Rgb(244, 150, 40), Rgb(186, 96, 24), Rgb(255, 214, 140), Rgb(232, 56, 30), Rgb(255, 226, 90), KEY};
  PlayerLook two{Rgb(70, 140, 232), Rgb(36, 80, 170), Rgb(176, 214, 255), Rgb(60, 210, 230), Rgb(230, 255, 255),
                 Rgb(220, 40, 60)};
  const PlayerLook& k = player == 1 ? one : two;
  Canvas sheet(128, 96);
  for (int f = 0; f < 4; ++f) {
    Canvas walk = PlayerPicture(k, Pose::Walk, f);
    PlaceCell(sheet, walk, f, false);
    PlaceCell(sheet, walk, 4 + f, true);
  }
  PlaceCell(sheet, PlayerPicture(k, Pose::Dying, 0), 8, false);
  PlaceCell(sheet, PlayerPicture(k, Pose::Flash, 0), 9, false);
  Canvas thrower = PlayerPicture(k, Pose::Throw, 0);
  PlaceCell(sheet, thrower, 10, false);
  PlaceCell(sheet, thrower, 11, true);
  return sheet;
}

Canvas MakeWindowIcon() {
  // Player 1 on a round sky badge, over an apple: the game in one small picture.
  Canvas c(32, 32);
  c.Ellipse(15.5, 15.5, 15.5, 15.5, Rgb(40, 60, 130));
  c.Ellipse(15.5, 15.5, 14.2, 14.2, Rgb(96, 170, 236));
  c.Ellipse(12, 10, 7, 4, Rgb(150, 206, 250));
  Canvas apple = MakeItem();
  c.Blit(apple, 17, 15);
  // Copying the whole sheet into a 32 x 32 canvas keeps only cell 0, the first right-facing walk
  // frame. That frame is drawn last and 3 pixels to the left, so the player stands in front of the
  // apple.
  Canvas player = MakePlayerSheet(1);
  Canvas face(32, 32);
  face.Blit(player, 0, 0);
  c.Blit(face, -3, 0);
  return c;
}

// kind indexes the three-entry colour tables and must be 0, 1 or 2. Calm frames fill cells 0-3,
// stuck frames 4-7 and angry frames 8-11, each as a right-facing pair followed by its mirror.
Canvas MakeEnemySheet(int kind) {
  static const EnemyLook kCalm[3] = {
      {Rgb(64, 170, 76), Rgb(36, 104, 46), Rgb(236, 226, 150), Rgb(170, 212, 110)},
      {Rgb(236, 236, 244), Rgb(170, 170, 190), Rgb(255, 255, 255), Rgb(250, 168, 182)},
      {Rgb(246, 168, 178), Rgb(200, 110, 130), Rgb(255, 214, 220), Rgb(226, 124, 146)},
  };
  static const EnemyLook kAngry[3] = {
      {Rgb(210, 64, 40), Rgb(130, 30, 20), Rgb(250, 190, 90), Rgb(230, 150, 90)},
      {Rgb(150, 110, 200), Rgb(90, 60, 140), Rgb(200, 180, 240), Rgb(250, 200, 80)},
      {Rgb(226, 90, 70), Rgb(150, 40, 30), Rgb(250, 160, 120), Rgb(180, 50, 40)},
  };
  Canvas sheet(128, 96);
  for (int f = 0; f < 2; ++f) {
    Canvas calm = EnemyPicture(kind, kCalm[kind], f, false, false);
    PlaceCell(sheet, calm, f, false);
    PlaceCell(sheet, calm, 2 + f, true);
    Canvas angry = EnemyPicture(kind, kAngry[kind], f, false, true);
    PlaceCell(sheet, angry, 8 + f, false);
    PlaceCell(sheet, angry, 10 + f, true);
  }
  // The stuck picture always uses the calm colours and frame 0.
  Canvas stuck = EnemyPicture(kind, kCalm[kind], 0, true, false);
  PlaceCell(sheet, stuck, 4, false);
  PlaceCell(sheet, stuck, 5, true);
  // 6 and 7 are not shown by the game; they repeat the stuck pictures so the sheet has no holes.
  PlaceCell(sheet, stuck, 6, false);
  PlaceCell(sheet, stuck, 7, true);
  return sheet;
}

// Builds five 32-pixel frames of an egg hatching. Each frame adds one crack pair to those before
// it, so frame 2 draws the first two pairs.
Canvas MakeEggStrip() {
  Canvas strip(160, 32);
  const uint32_t shell = Rgb(250, 242, 214), spot = Rgb(214, 170, 110), crack = Rgb(80, 60, 40);
  for (int i = 0; i < 5; ++i) {
    Canvas c(32, 32);
    // Only frame 3 shifts the shell 1.5 pixels right as a wobble; the cracks keep their places.
    double lean = (i == 3) ? 1.5 : 0.0;
    c.Ellipse(16 + lean, 18, 10, 12.5, shell);
    c.Ellipse(12 + lean, 12, 3, 3.5, Rgb(255, 255, 250));
    c.Ellipse(19 + lean, 20, 2.5, 2, spot);
    c.Ellipse(11 + lean, 24, 2, 1.6, spot);
    c.Ellipse(21 + lean, 11, 1.6, 1.4, spot);
    if (i >= 1) {
      c.Line(9, 16, 12, 14, crack);
      c.Line(12, 14, 14, 17, crack);
    }
    if (i >= 2) {
      c.Line(14, 17, 17, 13, crack);
      c.Line(17, 13, 20, 16, crack);
    }
    if (i >= 3) {
      c.Line(20, 16, 23, 13, crack);
      c.Line(23, 13, 25, 15, crack);
    }
    if (i == 4) {
      // The last frame cuts the top of the shell away with KEY, shows two eyes inside and adds two
      // flying shell chips.
      c.Rect(6, 5, 22, 10, KEY);
      c.Ellipse(14, 13, 1.2, 1.8, Rgb(20, 20, 30));
      c.Ellipse(19, 13, 1.2, 1.8, Rgb(20, 20, 30));
      c.Ellipse(8, 8, 2.5, 1.5, shell);
      c.Ellipse(25, 7, 2.5, 1.5, shell);
    }
    c.Outline(kInk);
    strip.Blit(c, i * 32, 0, false);
  }
  return strip;
}

Canvas MakeItem() {
  Canvas c(16, 16);
  c.Line(8, 2, 10, 6, Rgb(90, 60, 30));
  c.Ellipse(11.5, 3, 3, 1.6, Rgb(70, 190, 60));
  c.Ellipse(8, 10, 5.5, 5, Rgb(228, 40, 50));
  c.Ellipse(6, 8, 1.8, 1.5, Rgb(255, 190, 190));
  c.Outline(kInk);
  return c;
}

Canvas MakeGlue() {
  Canvas c(8, 8);
  c.Ellipse(4, 4, 3.6, 3.4, Rgb(200, 232, 80));
  c.Put(2, 2, Rgb(250, 255, 210));
  c.Put(3, 2, Rgb(250, 255, 210));
  c.Put(5, 6, Rgb(130, 170, 40));
  return c;
}

Canvas MakeLifeIcon() {
  // The canvas is filled with black instead of KEY, so the icon is opaque. Its body and red dot
  // reuse player one's body and outer flame colours.
  Canvas c(8, 8, Rgb(0, 0, 0));
  c.Ellipse(4, 5, 3.5, 3, Rgb(244, 150, 40));
  c.Put(4, 1, Rgb(255, 210, 80));
  c.Put(4, 2, Rgb(232, 56, 30));
  c.Put(5, 5, Rgb(20, 20, 30));
  c.Put(3, 5, Rgb(20, 20, 30));
  return c;
}

Canvas MakeHurrySign() {
  Canvas c(64, 32);
  c.Rect(2, 4, 60, 24, Rgb(250, 216, 40));
  c.FrameRect(2, 4, 60, 24, Rgb(200, 30, 20));
  c.FrameRect(3, 5, 58, 22, Rgb(200, 30, 20));
  // The text is drawn twice, one pixel apart, to thicken the letters, just as the two nested
  // frames make a two-pixel border.
  DrawText(c, 8, 12, "HURRY!", Rgb(200, 30, 20));
  DrawText(c, 9, 12, "HURRY!", Rgb(200, 30, 20));
  c.Outline(kInk);
  return c;
}

// Sets 1 and 2 pick their own colours and any other value takes the third. The 16 x 24 tile is an
// 8-row top over a 16-row brick front.
Canvas MakeBlock(int set) {
  Canvas c(16, 24);
  uint32_t top, topLight, front, mortar;
  if (set == 1) {
    top = Rgb(96, 196, 70), topLight = Rgb(160, 230, 110), front = Rgb(170, 104, 56), mortar = Rgb(110, 62, 30);
  } else if (set == 2) {
    top = Rgb(186, 226, 246), topLight = Rgb(236, 250, 255), front = Rgb(84, 124, 196), mortar = Rgb(44, 70, 128);
  } else {
    top = Rgb(150, 148, 160), topLight = Rgb(200, 200, 210), front = Rgb(180, 62, 32), mortar = Rgb(250, 170, 40);
  }
  c.Rect(0, 0, 16, 8, top);
  // Puts 2 x 1 highlights at x 1, 5, 9 and 13 along the top.
  for (int x = 1; x < 16; x += 4) c.Rect(x, 1 + (x & 2), 2, 1, topLight);
  c.Rect(0, 7, 16, 1, Shade(top, 75));
  c.Rect(0, 8, 16, 16, front);
  // Mortar rows at y 15 and 23 split the front into two courses of bricks. The vertical joints, at
  // x 7 in the upper course and x 3 and 12 in the lower, stagger the bricks.
  c.Rect(0, 15, 16, 1, mortar);
  c.Rect(0, 23, 16, 1, mortar);
  c.Rect(7, 8, 1, 7, mortar);
  c.Rect(3, 16, 1, 7, mortar);
  c.Rect(12, 16, 1, 7, mortar);
  // A lighter top row and a darker right column give the front depth.
  c.Rect(0, 8, 16, 1, Mix(front, Rgb(255, 255, 255), 70));
  c.Rect(15, 8, 1, 16, Shade(front, 70));
  return c;
}

}  // namespace assetgen
