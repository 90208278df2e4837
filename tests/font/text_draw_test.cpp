// text_draw_test.cpp -- measuring and drawing text: advances and spacing, the glyph's pixels in place, tints,
// each style's pixel rule, clipping, the work-image road, and the glyph cache's ring.
#include <map>
#include <string>
#include <vector>

#include "engine/font/font.h"
#include "engine/graphics/draw_target.h"
#include "tests/font/font_fixture.h"

namespace tervalo::testing {
namespace {

// The glyph's ink as the stand-in gives it, keyed by destination pixel for a draw at (x, y).
std::map<std::pair<int, int>, bool> InkOf(int handle, unsigned code, int x, int y) {
  const FontRecord* font = GetFontRecord(handle);
  platform::HMEMDC dc = platform::CreateCompatibleDC(nullptr);
  platform::HFONT old = platform::SelectFont(dc, font->gdi_font);
  platform::TEXTMETRICA tm{};
  platform::GetTextMetricsA(dc, &tm);
  platform::GLYPHMETRICS gm{};
  std::vector<uint8_t> bits(platform::GetGlyphOutlineA(dc, code, platform::GGO_BITMAP, &gm, 0, nullptr, nullptr));
  platform::GetGlyphOutlineA(dc, code, platform::GGO_BITMAP, &gm, static_cast<uint32_t>(bits.size()), bits.data(),
                             nullptr);
  platform::SelectFont(dc, old);
  platform::DeleteDC(dc);
  std::map<std::pair<int, int>, bool> ink;
  int pitch = (static_cast<int>(gm.gmBlackBoxX) + 31) / 32 * 4;
  for (int j = 0; j < static_cast<int>(gm.gmBlackBoxY) && !bits.empty(); ++j)
    for (int i = 0; i < static_cast<int>(gm.gmBlackBoxX); ++i)
      if ((bits[j * pitch + i / 8] >> (7 - i % 8)) & 1)
        ink[{x + gm.gmptGlyphOrigin.x + i, y + tm.tmAscent - gm.gmptGlyphOrigin.y + j}] = true;
  return ink;
}

int AdvanceOf(int handle, char c) {
  char text[2] = {c, 0};
  return RenderFontText(0, 0, 0, 0, 1, 1, text, 0, nullptr, nullptr, 1, handle, 0, -1, 0, nullptr);
}

TEST_F(FontTest, TextMeasuresItsAdvancesAndSpacing) {
  Start();
  int font = FetchDefaultFont();
  int a = AdvanceOf(font, 'A');
  int b = AdvanceOf(font, 'B');
  EXPECT_EQ(a, b);  // a monospace face
  for (int spacing : {0, 3, -2}) {
    SetFontCharSpacing(spacing, font);
    int size[2] = {};
    EXPECT_EQ(RenderFontText(0, 0, 0, 0, 1, 1, "AB", 0, nullptr, nullptr, 1, font, 0, -1, 0, size),
              a + b + 2 * spacing);
    EXPECT_EQ(size[0], a + b + 2 * spacing);
    EXPECT_EQ(size[1], GetFontRecord(font)->cell_height);
    EXPECT_EQ(RenderFontText(0, 0, 0, 0, 1, 1, "AB", 0, nullptr, nullptr, 1, font, 0, -1, 1, size),
              a + b + 2 * spacing);
    EXPECT_EQ(size[0], GetFontRecord(font)->cell_height);
    EXPECT_EQ(size[1], a + b + 2 * spacing);
  }
  SetFontCharSpacing(0, font);
  int size[2] = {7, 7};
  EXPECT_EQ(RenderFontText(0, 0, 0, 0, 1, 1, "", 0, nullptr, nullptr, 1, font, 0, -1, 0, size), 0);
  EXPECT_EQ(size[0], 7);  // not written for no text
  EXPECT_EQ(RenderFontText(0, 0, 0, 0, 1, 1, "   ", 0, nullptr, nullptr, 1, font, 0, -1, 0, nullptr),
            3 * AdvanceOf(font, ' '));
  EXPECT_EQ(RenderFontText(0, 0, 0, 0, 1, 1, "ABAB", 0, nullptr, nullptr, 1, font, 0, 2, 0, nullptr), a + b);
  EXPECT_GT(RenderFontText(0, 0, 0, 0, 1, 1, "あ", 0, nullptr, nullptr, 1, font, 0, -1, 0, nullptr), a);
}

// Texts longer than the split's fixed room take a block of their own for the glyph codes and records: every
// length measures its advances, odd ones included (the codes were stored misaligned behind 6 bytes a byte).
TEST_F(FontTest, LongTextsOfEveryLengthMeasureTheirAdvances) {
  Start();
  int font = FetchDefaultFont();
  // A character not drawn before each time, so that every text goes to the glyph cache.
  char c = 'b';
  for (int length : {255, 256, 257, 258, 259, 1001}) {
    std::string text(static_cast<size_t>(length), c);
    int width = RenderFontText(0, 0, 0, 0, 1, 1, text.c_str(), 0, nullptr, nullptr, 1, font, 0, -1, 0, nullptr);
    EXPECT_EQ(width, length * AdvanceOf(font, c)) << length;
    ++c;
  }
}

TEST_F(FontTest, WhiteTextUnderATintIsExactlyTheTint) {
  Start(64, 48, 32);
  ClearScreen();
  SetDrawTint(255, 128, 0);
  int font = FetchDefaultFont();
  ASSERT_EQ(DrawFontString(3, 5, "A", PackScreenColor(255, 255, 255), font, 0, 0), 0);
  EXPECT_EQ(GetDrawTint(), 0xFF8000u);
  auto ink = InkOf(font, 'A', 3, 5);
  ASSERT_FALSE(ink.empty());
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x)
      ASSERT_EQ(ScreenPixel(x, y), ink.count({x, y}) ? 0x00FF8000u : 0u) << x << "," << y;
}

TEST_F(FontTest, VerticalTextTurnsEachGlyphAQuarterClockwise) {
  Start(64, 48, 32);
  ClearScreen();
  int font = FetchDefaultFont();
  int H = GetFontRecord(font)->cell_height;
  uint32_t white = PackScreenColor(255, 255, 255) & 0xFFFFFF;
  int size[2] = {};
  ASSERT_EQ(RenderFontText(0, 0, 0, 0, 1, 1, "A", 0, nullptr, nullptr, 1, font, 0, -1, 1, size), AdvanceOf(font, 'A'));
  EXPECT_EQ(size[0], H);
  ASSERT_EQ(DrawFontString(10, 5, "A", white, font, 0, 1), 0);
  // Horizontal ink at (px, py) from the pen lands at (x + H - 1 - py, y + px).
  std::map<std::pair<int, int>, bool> want;
  for (const auto& [p, on] : InkOf(font, 'A', 0, 0)) want[{10 + H - 1 - p.second, 5 + p.first}] = on;
  ASSERT_FALSE(want.empty());
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) ASSERT_EQ(ScreenPixel(x, y), want.count({x, y}) ? white : 0u) << x << "," << y;
}

TEST_F(FontTest, EachStyleWritesItsPixelRule) {
  Start(64, 48, 32);
  struct Case {
    int style;
    uint8_t cache_value;
    uint32_t text, outline;
    uint32_t want;
  } cases[] = {
      {0, 0x80, 0xFF8040, 0x102030, 0x00FF8040},
      {1, 1, 0xFF8040, 0x102030, 0x00FF8040},
      {1, 2, 0xFF8040, 0x102030, 0x00102030},
      {2, 3, 0xFF8040, 0x102030, 0x30FF8040},
      {2, 15, 0xFF8040, 0x102030, 0xF0FF8040},
      {3, 0x0F, 0xFF8040, 0x102030, 0xFFFF8040},
      {3, 0xA7, 0xFF8040, 0x102030, 0xC09B5739},  // a = 8 x 10 + 112, t = 149: 16 + 239 x 149 / 256 ...
      {3, 0xA7, 0x000000, 0xFFFFFF, 0xC06A6A6A},  // ... rounding down below zero too
      {3, 0x03, 0xFF8040, 0x102030, 0x30FF8040},
      {3, 0x50, 0xFF8040, 0x102030, 0x50102030},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "style " << c.style << " value " << int{c.cache_value});
    int font = CreateFontToHandle(nullptr, 16, -1, c.style, -1, -1, 0, -1, -1);
    ASSERT_GE(font, 0);
    FontRecord* r = GetFontRecord(font);
    RenderFontText(0, 0, 0, 0, 1, 1, "A", 0, nullptr, nullptr, 1, font, 0, -1, 0, nullptr);
    GlyphSlot* slot = r->table['A'].slot;
    ASSERT_NE(slot, nullptr);
    ClearGlyphCell(r, slot->cell_index);
    int cx = 0;
    int cy = 0;
    GetGlyphAreaOrigin(r, slot->cell_index, &cx, &cy);
    r->bitmap[cy * r->bitmap_pitch + cx] = c.cache_value;
    MEMIMG image{};
    ASSERT_EQ(CreateMemImg(&image, 40, 40, -1, 0, MEMIMG_FORMAT_XRGB8888, 0, 0, 0, nullptr), 0);
    WipeMemImg(&image, nullptr, 0);
    RECT clip{0, 0, 40, 40};
    RenderFontText(1, 10, 10, 0, 1, 1, "A", c.text, &image, &clip, 1, font, c.outline, -1, 0, nullptr);
    int px = 10 + slot->x_offset;
    int py = 10 + slot->y_offset;
    for (int y = 0; y < 40; ++y) {
      for (int x = 0; x < 40; ++x) {
        uint32_t v = 0;
        std::memcpy(&v, image.pixels + y * image.body->pitch + x * 4, 4);
        ASSERT_EQ(v, x == px && y == py ? c.want : 0u) << x << "," << y;
      }
    }
    ReleaseMemImg(&image);
    DestroyFont(font);
  }
}

TEST_F(FontTest, SoftwareTextIsClippedToTheClipAndTheImage) {
  Start(64, 48, 16);
  int font = FetchDefaultFont();
  uint32_t white = PackScreenColor(255, 255, 255);
  // Whole draws at several places, the first cut by the screen's left and top, the last by its right.
  for (int x : {-5, 20, 58}) {
    ClearScreen();
    DrawFontString(x, -3, "AB", white, font, 0, 0);
    auto ink = InkOf(font, 'A', x, -3);
    for (const auto& [p, on] : InkOf(font, 'B', x + AdvanceOf(font, 'A'), -3)) ink[p] = on;
    for (int y = 0; y < 48; ++y)
      for (int xx = 0; xx < 64; ++xx) ASSERT_EQ(ScreenPixel(xx, y), ink.count({xx, y}) ? white : 0u) << xx << "," << y;
  }
  // A clip rectangle cuts glyphs at its edges; one glyph wholly outside still moves the pen.
  ClearScreen();
  SetDrawClipRect(10, 0, 14, 48);
  EXPECT_EQ(DrawFontString(8, 0, "AAA", white, font, 0, 0), 0);
  SetDrawClipRect(0, 0, 64, 48);
  auto ink = InkOf(font, 'A', 8, 0);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) {
      bool on = x >= 10 && x < 14 && (ink.count({x, y}) || InkOf(font, 'A', 16, 0).count({x, y}));
      ASSERT_EQ(ScreenPixel(x, y), on ? white : 0u) << x << "," << y;
    }
}

TEST_F(FontTest, TheWorkImageRoadDrawsWhatTheDirectRoadDraws) {
  Start(64, 48, 16);
  int font = g_ScreenLogState.font;  // white with a black outline, as the log draws it
  uint32_t white = PackScreenColor(255, 255, 255);
  uint32_t grey = PackScreenColor(64, 64, 64);
  for (int x : {-7, 3, 50}) {
    SCOPED_TRACE(x);
    WipeMemImg(g_GraphicsState.software_screen, nullptr, grey);
    ChangeBlendMode(BLEND_MODE_NONE, 0);
    DrawFontString(x, 2, "ABC", white, font, 0, 0);
    std::vector<uint32_t> direct;
    for (int y = 0; y < 48; ++y)
      for (int xx = 0; xx < 64; ++xx) direct.push_back(ScreenPixel(xx, y));
    WipeMemImg(g_GraphicsState.software_screen, nullptr, grey);
    ChangeBlendMode(BLEND_MODE_ALPHA, 254);  // not 255: through the work image
    SetDrawTint(255, 255, 255);
    DrawFontString(x, 2, "ABC", white, font, 0, 0);
    int differ = 0;
    int i = 0;
    for (int y = 0; y < 48; ++y)
      for (int xx = 0; xx < 64; ++xx) {
        uint32_t got = ScreenPixel(xx, y);
        uint32_t want = direct[static_cast<size_t>(i++)];
        // Alpha 254 of 255 moves a channel by at most one step.
        int dr = static_cast<int>(got >> 11) - static_cast<int>(want >> 11);
        int dg = static_cast<int>((got >> 5) & 63) - static_cast<int>((want >> 5) & 63);
        differ += (dr < -1 || dr > 1 || dg < -1 || dg > 1) ? 1 : 0;
      }
    EXPECT_EQ(differ, 0);
    ChangeBlendMode(BLEND_MODE_NONE, 0);
  }
}

TEST_F(FontTest, TheWorkImagesKeyMovesOffTheTextsColours) {
  Start(64, 48, 16);
  int font = FetchDefaultFont();
  MEMIMG* work = g_GraphicsState.text_work_image;
  uint32_t text = PackScreenColor(255, 0, 0);
  work->body->transparent_color = text;
  ChangeBlendMode(BLEND_MODE_ADD, 255);
  DrawFontString(0, 0, "A", text, font, text + 1, 0);
  EXPECT_EQ(work->body->transparent_color, text + 2);
  // Text that measures nothing draws nothing through the work image.
  ClearScreen();
  SetFontCharSpacing(-100, font);
  EXPECT_EQ(DrawFontString(10, 10, "AB", text, font, 0, 0), 0);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) ASSERT_EQ(ScreenPixel(x, y), 0u);
  ChangeBlendMode(BLEND_MODE_NONE, 0);
}

TEST_F(FontTest, TheFrontTargetSkipsTextPastTheClipsRightEdge) {
  Start(64, 48, 16);
  ClearScreen();
  SelectDrawTarget(DRAW_TARGET_FRONT);
  EXPECT_EQ(DrawFontString(64, 0, "A", 0xFFFF, FetchDefaultFont(), 0, 0), 0);
  EXPECT_EQ(DrawFontString(60, 0, "A", 0xFFFF, FetchDefaultFont(), 0, 0), 0);
  SelectDrawTarget(DRAW_TARGET_BACK);
  int drawn = 0;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) drawn += ScreenPixel(x, y) != 0 ? 1 : 0;
  EXPECT_GT(drawn, 0);
}

TEST_F(FontTest, TheCacheRendersEachCharacterOnceAndEvictsTheOldest) {
  Start();
  g_FontState.cache_char_count = 20;
  int font = CreateFontToHandle(nullptr, 16, -1, 0, -1, -1, 0, -1, -1);
  g_FontState.cache_char_count = 0;
  FontRecord* r = GetFontRecord(font);
  ASSERT_EQ(r->slot_count, 20);
  RenderFontText(0, 0, 0, 0, 1, 1, "AAAA A", 0, nullptr, nullptr, 1, font, 0, -1, 0, nullptr);
  EXPECT_EQ(r->next_slot, 2);  // 'A' and the space
  EXPECT_EQ(r->table[' '].slot->width, 0);
  EXPECT_GT(r->table[' '].slot->advance, 0);
  // 26 letters: 'A' is cached, the batch takes the next 20 (B..U), which wrap round the ring and evict 'A'
  // and the space; the rest stay uncached until drawn, one by one, each evicting the oldest.
  int count = 0;
  SplitTextForGlyphs(-1, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", font, nullptr, &count);
  EXPECT_EQ(count, 26);
  EXPECT_EQ(r->next_slot, 2);
  EXPECT_EQ(r->table['U'].cached, 1);
  EXPECT_EQ(r->table['V'].cached, 0);
  EXPECT_EQ(r->table['A'].cached, 0);
  EXPECT_EQ(r->table[' '].cached, 0);
  RenderFontText(0, 0, 0, 0, 1, 1, "V", 0, nullptr, nullptr, 1, font, 0, -1, 0, nullptr);
  EXPECT_EQ(r->table['V'].cached, 1);
  EXPECT_EQ(r->table['B'].cached, 0);  // rendered longest ago
  EXPECT_EQ(r->table['C'].cached, 1);
  // A lead byte as the text's last byte stands alone; within a length it takes the next byte.
  TextCharRecord records[4] = {};
  SplitTextForGlyphs(-1, "A\x82", font, records, &count);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(records[1].first, 0x82);
  EXPECT_EQ(records[1].second, 0);
  SplitTextForGlyphs(1 + 1, "A\x82\xA0", font, records, &count);
  EXPECT_EQ(records[1].second, 0xA0);
}

TEST_F(FontTest, AGlyphThatFailsLeavesItsSlotEmpty) {
  Start();
  g_FontState.cache_char_count = 2;
  int font = CreateFontToHandle(nullptr, 16, -1, 0, -1, -1, 0, -1, -1);
  g_FontState.cache_char_count = 0;
  FontRecord* r = GetFontRecord(font);
  ASSERT_EQ(RenderFontText(0, 0, 0, 0, 1, 1, "AB", 0, nullptr, nullptr, 1, font, 0, -1, 0, nullptr),
            2 * AdvanceOf(font, 'A'));
  // A DC's own first font has no face: every glyph asked of it fails.
  platform::HMEMDC dc = platform::CreateCompatibleDC(nullptr);
  platform::HFONT faceless = platform::SelectFont(dc, r->gdi_font);
  platform::DeleteDC(dc);
  platform::HFONT real = r->gdi_font;
  r->gdi_font = faceless;
  // 'C' takes the ring's next slot (evicting 'A') and fails: no advance of 'A' is left behind.
  EXPECT_EQ(RenderFontText(0, 0, 0, 0, 1, 1, "C", 0, nullptr, nullptr, 1, font, 0, -1, 0, nullptr), 0);
  r->gdi_font = real;
  EXPECT_TRUE(LogHas("GetGlyphOutline 関数が失敗しました"));
  EXPECT_EQ(r->table['C'].cached, 0);
  EXPECT_EQ(r->table['A'].cached, 0);
  EXPECT_EQ(r->table['B'].cached, 1);
  EXPECT_EQ(r->next_slot, 0);
  EXPECT_EQ(r->slots[0].in_use, 0);
}

TEST_F(FontTest, LongAndBrokenTextsDrawWithoutReadingPastThem) {
  Start(64, 48, 16);
  std::string long_text(5000, 'A');
  for (size_t i = 0; i < long_text.size(); i += 7) long_text[i] = '\x82';  // lead bytes with odd trails
  long_text.back() = '\x88';                                               // a final lead byte
  for (int font : {FetchDefaultFont(), g_ScreenLogState.font}) {
    int size[2] = {};
    EXPECT_GT(RenderFontText(0, 0, 0, 0, 1, 1, long_text.c_str(), 0, nullptr, nullptr, 1, font, 0, -1, 0, size), 0);
    EXPECT_EQ(DrawFontString(-100, 10, long_text.c_str(), 0xFFFF, font, 0, 0), 0);
    EXPECT_EQ(DrawFontString(0, 30, "\x81", 0xFFFF, font, 0, 1), 0);
    EXPECT_EQ(DrawFontString(0, 0, "\xFF\xFE\x80\xA0\xEF\xFC", 0xFFFF, font, 0, 1), 0);
  }
}

}  // namespace
}  // namespace tervalo::testing
