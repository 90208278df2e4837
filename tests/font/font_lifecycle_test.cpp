// font_lifecycle_test.cpp -- the default font across resets, renewals and screen-mode changes; rebuilding every
// font under its handle; the end of the font system; the on-screen log's font and lines.
#include <vector>

#include "engine/font/font.h"
#include "engine/graphics/draw_target.h"
#include "engine/graphics/graphics_system.h"
#include "tests/font/font_fixture.h"

namespace tervalo::testing {
namespace {

TEST_F(FontTest, TheDefaultFontFollowsItsSettings) {
  Start();
  int first = FetchDefaultFont();
  SetDefaultFontSizeAndThickness(nullptr, -1, -1);
  EXPECT_EQ(FetchDefaultFont(), first);  // nothing changed
  SetDefaultFontSizeAndThickness(nullptr, 24, 3);
  int second = FetchDefaultFont();
  EXPECT_NE(second, first);
  EXPECT_EQ(QueryFontSize(second), 24);
  ResetAllFonts();
  EXPECT_EQ(QueryFontSize(FetchDefaultFont()), 24);  // the live default's size, not the setting's
  EXPECT_EQ(LiveFonts(), 1);                          // the log's font went too
  EXPECT_TRUE(LogHas("フォントの初期化は正常に終了しました"));
}

TEST_F(FontTest, ASwitchOfScreenModeKeepsTheDefaultFontsSizeAndThickness) {
  Start();
  SetDefaultFontSizeAndThickness(nullptr, 20, 3);
  ASSERT_EQ(SwitchScreenMode(640, 480, 16, 0, 60), 0);
  int size = 0;
  int thickness = 0;
  ASSERT_EQ(GetFontAttributes(nullptr, &size, &thickness, FetchDefaultFont()), 0);
  EXPECT_EQ(size, 20);
  EXPECT_EQ(thickness, 3);
}

TEST_F(FontTest, RebuildingKeepsHandlesSpacingAndNotifiesAndEmptiesCaches) {
  Start();
  std::vector<int> fonts = {FetchDefaultFont(), g_ScreenLogState.font,
                            CreateFontToHandle(nullptr, 12, 2, 3, -1, 2, 1, -1, -1)};
  SetFontCharSpacing(5, fonts[2]);
  int before = RenderFontText(0, 0, 0, 0, 1, 1, "AB", 0, nullptr, nullptr, 1, fonts[2], 0, -1, 0, nullptr);
  int own_notify = 3;
  SetFontDeleteNotify(fonts[2], &own_notify);
  RebuildAllFonts();
  for (int f : fonts) {
    ASSERT_EQ(IsFontHandleValid(f), 1) << f;
    EXPECT_EQ(GetFontRecord(f)->next_slot, 0);
    EXPECT_EQ(GetFontRecord(f)->table['A'].cached, 0);
  }
  EXPECT_EQ(GetFontRecord(fonts[2])->char_spacing, 5);
  EXPECT_EQ(GetFontRecord(fonts[2])->style, 3);
  EXPECT_EQ(RenderFontText(0, 0, 0, 0, 1, 1, "AB", 0, nullptr, nullptr, 1, fonts[2], 0, -1, 0, nullptr), before);
  // The log keeps its font: no second one is made at the next draw.
  EXPECT_EQ(g_ScreenLogState.font_lost, 0);
  EXPECT_EQ(own_notify, 0);
  int live = LiveFonts();
  DrawScreenLog();
  EXPECT_EQ(LiveFonts(), live);
  EndFontSystem();
  EXPECT_EQ(LiveFonts(), 0);
  EXPECT_EQ(g_ScreenLogState.font_lost, 1);
  EXPECT_EQ(own_notify, 1);
}

TEST_F(FontTest, TheLogShowsOneLinePerSixteenPixelsOfScreen) {
  struct Case {
    int height, lines;
  } cases[] = {{384, 24}, {200, 12}, {1600, 80}};
  for (const Case& c : cases) {
    Start(64, c.height, 16);
    SCOPED_TRACE(c.height);
    EXPECT_EQ(InitScreenLog(), 0);  // a second set-up changes nothing
    ScreenLogState& log = g_ScreenLogState;
    for (int i = 0; i < SCREEN_LOG_LINES; ++i) std::snprintf(log.lines[i], SCREEN_LOG_LINE_BYTES, "L%d", i);
    log.shown = 1;
    uint32_t grey = PackScreenColor(99, 99, 99);
    WipeMemImg(g_GraphicsState.software_screen, nullptr, grey);
    ASSERT_EQ(PresentScreen(), 0);
    log.shown = 0;
    // Each line's text is white on its black outline; the line after the last one is not drawn.
    int white = 0;
    int black = 0;
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < 64; ++x) {
        white += ScreenPixel(x, y) == 0xFFFF ? 1 : 0;
        black += ScreenPixel(x, y) == 0 ? 1 : 0;
      }
    EXPECT_GT(white, 0);
    EXPECT_GT(black, white);  // an outline around every body pixel
    int last_row_white = 0;
    for (int y = (c.lines - 1) * 16; y < c.lines * 16 && y < c.height; ++y)
      for (int x = 0; x < 64; ++x) last_row_white += ScreenPixel(x, y) == 0xFFFF ? 1 : 0;
    EXPECT_GT(last_row_white, 0);
    if (c.lines * 16 < c.height) {
      for (int y = c.lines * 16 + 2; y < c.height; ++y)
        for (int x = 0; x < 64; ++x) ASSERT_EQ(ScreenPixel(x, y), grey) << x << "," << y;
    }
    // The present's settings are back as they were.
    EXPECT_EQ(GetDrawTint(), DRAW_TINT_WHITE);
  }
}

TEST_F(FontTest, ALostLogFontIsMadeAgainAtTheNextDraw) {
  Start();
  int font = g_ScreenLogState.font;
  DestroyFont(font);
  EXPECT_EQ(g_ScreenLogState.font_lost, 1);
  DrawScreenLog();
  EXPECT_EQ(IsFontHandleValid(g_ScreenLogState.font), 1);
  EXPECT_EQ(g_ScreenLogState.font_lost, 0);
  ShutDownEngine();
  EXPECT_EQ(g_ScreenLogState.set_up, 0);
  EXPECT_EQ(g_ScreenLogState.font, -1);
  EXPECT_EQ(InitScreenLog(), -1);  // no graphics, no window
}

}  // namespace
}  // namespace tervalo::testing
