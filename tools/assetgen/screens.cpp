// screens.cpp -- the nine round backgrounds and the title, option, bonus and game-over screens.
#include <cmath>
#include <cstdint>

#include "font.h"
#include "pictures.h"

namespace assetgen {

namespace {

// A small deterministic random source. Each call advances the 32-bit state by one linear
// congruential step, which wraps modulo 2^32. It drops the low 8 bits and reduces the rest into
// 0..n-1, so n must be positive. A fixed seed makes every run draw the same picture.
struct Lcg {
  uint32_t s;
  int Next(int n) {
    s = s * 1664525u + 1013904223u;
    return int((s >> 8) % uint32_t(n));
  }
};

const uint32_t kDim = 0x8C96BE;  // menu text before it is highlighted

// Fills one column at a time, from a wavy skyline down to the bottom edge. The skyline adds two
// sines weighted 0.6 and 0.4, the second at 2.3 times the frequency, so the top stays within amp
// pixels of base. Later calls paint over earlier ones, so nearer hills are drawn after farther
// ones.
void Hills(Canvas& c, int base, double amp, double freq, double phase, uint32_t colour) {
  for (int x = 0; x < c.w; ++x) {
    int top = base - int(amp * (0.6 * std::sin(x * freq + phase) + 0.4 * std::sin(x * freq * 2.3 + phase * 1.7)));
    c.Rect(x, top, 1, c.h - top, colour);
  }
}

// Three overlapping ellipses in one colour make a single puffy shape around (x, y).
void Cloud(Canvas& c, int x, int y, uint32_t colour) {
  c.Ellipse(x, y, 22, 8, colour);
  c.Ellipse(x - 14, y + 3, 12, 6, colour);
  c.Ellipse(x + 12, y - 4, 13, 8, colour);
}

// Each star draws its position first, then its colour between a dim blue-grey and a warm white,
// then a 1-in-6 chance of a dimmer cross around it. y runs from 16 to maxY-1, so the top 16 rows
// stay bare and maxY must exceed 16. The draws come in this fixed order, so reordering them
// changes every later random value.
void Stars(Canvas& c, Lcg& r, int count, int maxY) {
  for (int i = 0; i < count; ++i) {
    int x = r.Next(c.w), y = 16 + r.Next(maxY - 16);
    uint32_t col = Mix(Rgb(150, 150, 190), Rgb(255, 255, 230), r.Next(256));
    c.Put(x, y, col);
    if (r.Next(6) == 0) {
      c.Put(x - 1, y, Shade(col, 60));
      c.Put(x + 1, y, Shade(col, 60));
      c.Put(x, y - 1, Shade(col, 60));
      c.Put(x, y + 1, Shade(col, 60));
    }
  }
}

// Draws a trunk a third of the height tall, then three stacked triangles, each height/3 rows that
// narrow to one pixel at the top. Each tier starts height/4 higher and height/12 narrower. For
// example, height 72 gives a 24-pixel trunk and tiers of half-width 24, 18 and 12, starting 24, 42
// and 60 pixels above base.
void Tree(Canvas& c, int x, int base, int height, uint32_t colour) {
  c.Rect(x - 2, base - height / 3, 4, height / 3, Shade(colour, 70));
  for (int i = 0; i < 3; ++i) {
    int w = height / 3 - i * height / 12, y = base - height / 3 - i * height / 4;
    for (int k = 0; k < height / 3; ++k) c.Rect(x - w * (height / 3 - k) / (height / 3), y - k, 2 * w * (height / 3 - k) / (height / 3) + 1, 1, colour);
  }
}

void Crystal(Canvas& c, int x, int base, int h, uint32_t colour) {
  for (int k = 0; k < h; ++k) {
    // Over the bottom quarter the rows widen two pixels per row, then taper as (h-k)/3+2 toward
    // the tip. Each higher row is blended further toward white.
    int w = (k < h / 4) ? k * 2 : (h - k) / 3 + 2;
    c.Rect(x - w / 2, base - k, w, 1, Mix(colour, Rgb(255, 255, 255), k * 96 / h));
  }
}

// A big picture of a sprite sheet cell, scaled by whole pixels.
void BlitCellScaled(Canvas& dst, const Canvas& sheet, int index, int x, int y, int scale, bool mirror) {
  // Reads the cell at column index%4 and row index/4 of a sheet of 32-pixel cells, four to a row.
  // Each pixel is painted as a scale-by-scale square. KEY pixels are skipped so the backdrop shows
  // through, and mirror reads the columns right to left.
  for (int j = 0; j < 32; ++j)
    for (int i = 0; i < 32; ++i) {
      uint32_t p = sheet.Get((index % 4) * 32 + (mirror ? 31 - i : i), (index / 4) * 32 + j);
      if (p != KEY) dst.Rect(x + i * scale, y + j * scale, scale, scale, p);
    }
}

// The two frames sit 3 and 2 pixels outside the black box, so that margin should be clear on every
// side.
void Panel(Canvas& c, int x, int y, int w, int h) {
  c.Rect(x, y, w, h, Rgb(0, 0, 0));
  c.FrameRect(x - 3, y - 3, w + 6, h + 6, Rgb(120, 130, 190));
  c.FrameRect(x - 2, y - 2, w + 4, h + 4, Rgb(40, 44, 80));
}

// Draws letter by letter so each letter gets its own colour on an orange-to-yellow ramp, one tenth
// of the way per letter. A dark copy offset 3 pixels down and right is drawn first so the coloured
// face covers it. The step of 8*scale pixels per letter assumes a fixed character width.
void Logo(Canvas& c, int y) {
  const std::string name = "TUMBLEWICK";
  int scale = 5, x = (c.w - TextWidth(name, scale)) / 2;
  for (size_t i = 0; i < name.size(); ++i) {
    std::string one(1, name[i]);
    int cx = x + int(i) * 8 * scale;
    DrawText(c, cx + 3, y + 3, one, Rgb(40, 20, 30), scale);
    DrawText(c, cx, y, one, Mix(Rgb(255, 120, 40), Rgb(255, 230, 80), int(i) * 256 / 10), scale);
  }
}

// A menu screen's backdrop: a top-to-bottom gradient under a scatter of stars.
Canvas StarryScreen(uint32_t top, uint32_t bottom, uint32_t seed, int stars, int maxY) {
  Canvas c(512, 384);
  c.VGradient(0, 384, top, bottom);
  // The seed fixes each screen's star layout, so a given screen looks the same on every run.
  Lcg r{seed};
  Stars(c, r, stars, maxY);
  return c;
}

// A line of shadowed text centred across the picture.
void DrawCentredText(Canvas& c, int y, const std::string& text, uint32_t colour, int scale = 1) {
  // Centring uses integer division, so an odd leftover pixel falls on the right side.
  DrawTextShadow(c, (c.w - TextWidth(text, scale)) / 2, y, text, colour, Rgb(0, 0, 0), scale);
}

}  // namespace

Canvas MakeField(int round) {
  Canvas c(512, 384);
  // Each round seeds its own generator (round times 7919), so the nine backgrounds differ from
  // each other yet repeat exactly between runs.
  Lcg r{uint32_t(round) * 7919u};
  // Rounds 1 to 8 have their own scenes; round 9, and any other value, takes the default branch.
  switch (round) {
    case 1:
      c.VGradient(0, 384, Rgb(96, 160, 224), Rgb(190, 222, 244));
      Cloud(c, 90, 80, Rgb(236, 244, 252));
      Cloud(c, 300, 56, Rgb(236, 244, 252));
      Cloud(c, 430, 120, Rgb(226, 236, 248));
      Hills(c, 300, 30, 0.012, 0.5, Rgb(120, 180, 110));
      Hills(c, 340, 20, 0.02, 2.0, Rgb(86, 150, 80));
      break;
    case 2:
      c.VGradient(0, 384, Rgb(232, 130, 80), Rgb(250, 214, 150));
      c.Ellipse(380, 190, 46, 46, Rgb(255, 226, 140));
      Hills(c, 280, 40, 0.01, 1.0, Rgb(170, 100, 90));
      Hills(c, 330, 24, 0.018, 0.2, Rgb(120, 70, 70));
      break;
    case 3:
      c.VGradient(0, 384, Rgb(120, 200, 200), Rgb(210, 240, 220));
      Hills(c, 320, 18, 0.015, 0.0, Rgb(110, 170, 120));
      // Fourteen trees sit about 38 pixels apart, with random jitter in position, base and height.
      for (int i = 0; i < 14; ++i) Tree(c, 20 + i * 38 + r.Next(12), 330 + r.Next(20), 70 + r.Next(40), Rgb(50, 120, 80));
      break;
    case 4:
      c.VGradient(0, 384, Rgb(16, 44, 56), Rgb(40, 88, 100));
      for (int i = 0; i < 16; ++i) {
        int x = r.Next(512), h = 20 + r.Next(50);
        // Each triangle hangs from row 16 and is widest at its top, narrowing downward to a single
        // pixel.
        for (int k = 0; k < h; ++k) c.Rect(x - (h - k) / 6, 16 + k, 2 * ((h - k) / 6) + 1, 1, Rgb(30, 60, 70));
      }
      // Crystals stand on the bottom edge, since their base is 384.
      for (int i = 0; i < 12; ++i) Crystal(c, 20 + i * 42 + r.Next(10), 384, 30 + r.Next(60), Rgb(70, 150, 200));
      break;
    case 5:
      c.VGradient(0, 384, Rgb(24, 70, 130), Rgb(40, 130, 170));
      for (int i = 0; i < 40; ++i) {
        // Each bubble is an outer disc with a smaller disc inside it, plus one highlight pixel to
        // the upper left.
        double rr = 2 + r.Next(6);
        int x = r.Next(512), y = 20 + r.Next(350);
        c.Ellipse(x, y, rr, rr, Rgb(120, 190, 230));
        c.Ellipse(x, y, rr - 1, rr - 1, Rgb(50, 130, 180));
        c.Put(x - int(rr / 2), y - int(rr / 2), Rgb(220, 240, 255));
      }
      for (int i = 0; i < 18; ++i) {
        int x = 10 + i * 29 + r.Next(8), h = 60 + r.Next(80);
        // Stalks rise from the bottom and wobble up to 3 pixels sideways. Adding i to the sine's
        // phase makes neighbouring stalks sway differently.
        for (int k = 0; k < h; ++k) c.Rect(x + int(3 * std::sin(k * 0.15 + i)), 384 - k, 3, 1, Rgb(40, 120, 80));
      }
      break;
    case 6:
      c.VGradient(0, 384, Rgb(56, 48, 100), Rgb(130, 96, 120));
      Stars(c, r, 60, 200);
      Hills(c, 300, 26, 0.014, 1.2, Rgb(60, 50, 80));
      for (int i = 0; i < 12; ++i) Tree(c, 10 + i * 45 + r.Next(14), 360, 90 + r.Next(50), Rgb(36, 30, 56));
      break;
    case 7:
      c.VGradient(0, 384, Rgb(8, 8, 36), Rgb(30, 30, 80));
      Stars(c, r, 220, 370);
      c.Ellipse(100, 90, 30, 30, Rgb(240, 236, 200));
      // A second disc close to the sky colour, offset up and right over the first, leaves a
      // crescent.
      c.Ellipse(112, 82, 26, 26, Rgb(12, 12, 42));
      Hills(c, 350, 16, 0.02, 0.7, Rgb(20, 24, 50));
      break;
    case 8:
      c.VGradient(0, 384, Rgb(60, 12, 12), Rgb(150, 56, 24));
      for (int x = 0; x < 512; ++x) {
        // A peak at the centre: the top is 160 at x = 256 and falls 3/4 pixel per column, reaching
        // 352 at x = 0.
        int top = 160 + std::abs(x - 256) * 3 / 4;
        c.Rect(x, top, 1, 384 - top, Rgb(50, 24, 24));
      }
      c.Ellipse(256, 160, 30, 8, Rgb(250, 130, 30));
      // A wavy column of light, 6 pixels wide, runs 120 rows down from the ellipse at the peak.
      for (int k = 0; k < 120; ++k) c.Rect(250 + int(6 * std::sin(k * 0.2)), 160 + k, 6, 1, Rgb(230, 100, 30));
      for (int i = 0; i < 60; ++i) c.Put(r.Next(512), 16 + r.Next(300), Rgb(255, 170 + r.Next(60), 60));
      break;
    default:
      c.VGradient(0, 384, Rgb(30, 30, 40), Rgb(74, 64, 84));
      for (int i = 0; i < 3; ++i) {
        int x = 60 + i * 170 + r.Next(40), y = 16;
        while (y < 200) {
          // Each jagged line steps -10..+10 pixels sideways and 10..19 pixels down per segment
          // until y reaches 200.
          int nx = x + r.Next(21) - 10, ny = y + 10 + r.Next(10);
          c.Line(x, y, nx, ny, Rgb(200, 200, 255));
          x = nx;
          y = ny;
        }
      }
      // A dark block with six notches along its top and two taller side columns. Eight lit 8 x 14
      // windows follow in two rows of four.
      c.Rect(160, 220, 192, 164, Rgb(24, 22, 30));
      for (int i = 0; i < 6; ++i) c.Rect(160 + i * 36, 206, 18, 14, Rgb(24, 22, 30));
      c.Rect(120, 170, 40, 214, Rgb(24, 22, 30));
      c.Rect(352, 170, 40, 214, Rgb(24, 22, 30));
      for (int i = 0; i < 8; ++i) c.Rect(176 + (i % 4) * 44, 250 + (i / 4) * 50, 8, 14, Rgb(230, 200, 90));
      break;
  }
  // Darken a little so the blocks and characters stand out.
  for (auto& p : c.px) p = Shade(p, 82);
  return c;
}

Canvas MakeTitleScreen() {
  // Seed 42 scatters 120 stars, all above y = 230.
  Canvas c = StarryScreen(Rgb(14, 16, 48), Rgb(70, 40, 90), 42, 120, 230);
  Hills(c, 330, 20, 0.02, 0.3, Rgb(40, 30, 60));
  Logo(c, 44);
  DrawCentredText(c, 100, "GLUE THEM. KICK THEM. CLEAR THE ROUND!", Rgb(220, 220, 255));
  Canvas p1 = MakePlayerSheet(1), p2 = MakePlayerSheet(2);
  // Whole sheets are built just to copy one cell each. The players are doubled in size, while the
  // enemies below are drawn at their natural size.
  BlitCellScaled(c, p1, 10, 52, 140, 2, false);
  BlitCellScaled(c, p2, 6, 396, 140, 2, false);
  Canvas kame = MakeEnemySheet(0), usagi = MakeEnemySheet(1), buta = MakeEnemySheet(2);
  BlitCellScaled(c, kame, 4, 150, 160, 1, false);
  BlitCellScaled(c, usagi, 2, 330, 170, 1, false);
  BlitCellScaled(c, buta, 1, 240, 138, 1, false);
  Panel(c, 184, 232, 144, 72);
  // The four items sit 16 pixels apart, 16 pixels in from the panel's left edge.
  for (int i = 0; i < 4; ++i) DrawText(c, 200, 240 + 16 * i, kTitleItems[i], kDim);
  DrawCentredText(c, 336, "ARROWS MOVE   Z X C BUTTONS   ESC QUITS", Rgb(200, 200, 220));
  DrawCentredText(c, 360, "VER. 0.3", Rgb(150, 150, 180));
  return c;
}

Canvas MakeOptionScreen() {
  Canvas c(512, 384);
  c.VGradient(0, 384, Rgb(20, 40, 70), Rgb(40, 20, 60));
  DrawCentredText(c, 20, "OPTIONS", Rgb(255, 220, 90), 3);
  Panel(c, 112, 68, 288, 272);
  DrawText(c, 128, 80, kMenuItems[0], kDim);
  DrawText(c, 128, 96, kMenuItems[1], kDim);
  // Empty frames sit to the right of the first two items.
  for (int y : {80, 96}) {
    c.FrameRect(245, y - 2, 132, 8, Rgb(90, 90, 120));
  }
  // Two identical blocks, 96 pixels apart, headed by kMenuItems[4] and kMenuItems[5]. Within each
  // block the rows are 16 pixels apart, and the last row shows the digits 0 to 5, 32 pixels apart.
  for (int block = 0; block < 2; ++block) {
    int y = 128 + 96 * block;
    DrawText(c, 128, y, kMenuItems[4 + block], kDim);
    DrawText(c, 128, y + 16, kMenuItems[2], kDim);
    DrawText(c, 128, y + 32, kMenuItems[7], kDim);
    DrawText(c, 216, y + 32, kMenuItems[8], kDim);
    DrawText(c, 304, y + 32, kMenuItems[9], kDim);
    DrawText(c, 128, y + 48, kMenuItems[3], kDim);
    for (int lives = 0; lives <= 5; ++lives)
      DrawText(c, 144 + 32 * lives, y + 64, std::string(1, char('0' + lives)), Rgb(90, 96, 120));
  }
  DrawText(c, 128, 320, kMenuItems[6], kDim);
  DrawCentredText(c, 356, "UP DOWN CHOOSE   LEFT RIGHT CHANGE", Rgb(200, 200, 220));
  return c;
}

Canvas MakeBonusScreen() {
  Canvas c = StarryScreen(Rgb(20, 60, 40), Rgb(10, 30, 60), 7, 80, 380);
  Panel(c, 80, 80, 352, 232);
  DrawText(c, 216, 96, "ROUND", Rgb(255, 255, 255));
  DrawText(c, 280, 96, "CLEAR!", Rgb(255, 230, 90));
  // Both player sections hold the same labels at fixed offsets from their own y, 96 pixels apart.
  for (int p = 0; p < 2; ++p) {
    int y = 128 + 96 * p;
    DrawText(c, 96, y, p == 0 ? "PLAYER 1" : "PLAYER 2", p == 0 ? Rgb(255, 180, 90) : Rgb(120, 170, 255));
    DrawText(c, 104, y + 16, "ENEMIES", kDim);
    DrawText(c, 282, y + 16, "x100=", kDim);
    DrawText(c, 352, y + 16, "00", Rgb(255, 255, 255));
    DrawText(c, 104, y + 40, "TIME", kDim);
    DrawText(c, 104, y + 64, "SCORE", kDim);
  }
  return c;
}

Canvas MakeGameOverScreen() {
  Canvas c = StarryScreen(Rgb(50, 10, 20), Rgb(10, 10, 30), 99, 60, 380);
  DrawCentredText(c, 140, "GAME OVER", Rgb(240, 70, 60), 5);
  DrawCentredText(c, 250, "PUSH A BUTTON", Rgb(220, 220, 240));
  Canvas egg = MakeEggStrip();
  // Index 0 reads the leftmost 32 x 32 square of the strip, which is the first egg.
  BlitCellScaled(c, egg, 0, 240, 290, 1, false);
  return c;
}

}  // namespace assetgen
