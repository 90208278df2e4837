// text_pictures.cpp -- the label, digit, menu and meter pictures, all drawn with the generator's font.
#include "font.h"
#include "pictures.h"

namespace assetgen {

namespace {

const uint32_t kBright = 0xFFE65A;  // highlighted menu text

// Strips stacked in one column, each 8 pixels high.
Canvas StripColumn(int width, const char* const* texts, int count, uint32_t background, uint32_t colour) {
  Canvas c(width, 8 * count, background);
  for (int i = 0; i < count; ++i) DrawText(c, 0, 8 * i, texts[i], colour);
  return c;
}

}  // namespace

const char* const kTitleItems[4] = {"  1 PLAYER", "  2 PLAYERS", "  OPTIONS", "  EXIT"};
const char* const kMenuItems[10] = {"BGM VOLUME", "SE VOLUME", "CONTROL",  "LIVES",    "PLAYER 1",
                                    "PLAYER 2",   "RETURN",    "KEYBOARD", "JOYPAD 1", "JOYPAD 2"};

Canvas MakeLabelStrips() {
  // Drawn opaque on black: the heads-up labels overlap each other's empty right ends.
  static const char* const kLabels[6] = {"PLAYER 1", "ROUND", "HI-SCORE", "TIME", "PEACE BONUS", "PLAYER 2"};
  Canvas c(96, 48, Rgb(0, 0, 0));
  static const uint32_t kColours[6] = {0xFFB45A, 0xFFFFFF, 0xFFE65A, 0x8CE6FF, 0x9CFF8C, 0x78AAFF};
  for (int i = 0; i < 6; ++i) DrawText(c, 0, 8 * i, kLabels[i], kColours[i]);
  return c;
}

Canvas MakeDigits() {
  Canvas c(80, 8, Rgb(0, 0, 0));
  for (int d = 0; d < 10; ++d) DrawText(c, 8 * d, 0, std::string(1, char('0' + d)), Rgb(255, 255, 255));
  return c;
}

Canvas MakeTitleStrips() {
  Canvas c(112, 32);
  for (int i = 0; i < 4; ++i) {
    std::string t = kTitleItems[i];
    t[0] = '>';
    DrawText(c, 0, 8 * i, t, kBright);
  }
  return c;
}

Canvas MakeMenuStrips() { return StripColumn(96, kMenuItems, 10, KEY, kBright); }

Canvas MakeMeter() {
  Canvas c(128, 4);
  for (int x = 0; x < 128; ++x) {
    uint32_t col = x < 64 ? Mix(Rgb(60, 200, 80), Rgb(250, 220, 60), x * 4) : Mix(Rgb(250, 220, 60), Rgb(240, 70, 40), (x - 64) * 4);
    c.Rect(x, 0, 1, 4, col);
    if (x % 8 == 7) c.Rect(x, 0, 1, 4, Shade(col, 60));
  }
  return c;
}

}  // namespace assetgen
