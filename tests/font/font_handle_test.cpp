// font_handle_test.cpp -- font handles: the fonts start-up makes, creation's limits and refusals, the handle
// check, check ids that wrap, a start-up on a machine without fonts, and damaged fonts.
#include <string>
#include <vector>

#include "engine/font/font.h"
#include "engine/graphics/draw_target.h"
#include "tests/font/font_fixture.h"
#include "tests/platform/font_files.h"
#include "tests/support/private_fonts.h"

namespace tervalo::testing {
namespace {

TEST_F(FontTest, StartUpMakesTheDefaultFontAndTheLogsFont) {
  Start();
  ASSERT_EQ(FetchDefaultFont(), 0x20000000);
  ASSERT_EQ(g_ScreenLogState.font, 0x20010001);
  // Both records hold the attributes that start-up gave them. The default font's empty face is
  // also what GetFontAttributes hands back.
  const FontRecord* def = GetFontRecord(FetchDefaultFont());
  const FontRecord* log = GetFontRecord(g_ScreenLogState.font);
  ASSERT_NE(def, nullptr);
  ASSERT_NE(log, nullptr);
  EXPECT_EQ(def->size, 16);
  EXPECT_EQ(def->thickness, 6);
  EXPECT_EQ(def->style, 0);
  EXPECT_STREQ(def->face, "");
  EXPECT_EQ(log->style, FONT_STYLE_OUTLINE);
  EXPECT_EQ(log->thickness, 4);
  EXPECT_EQ(log->outline_width, 1);
  // With the Japanese face: cells of 24 pixels, 0x50000 / 24^2 of them in a software cache.
  for (const FontRecord* f : {def, log}) {
    EXPECT_EQ(f->cell_size, 24);
    // 0x50000 / (24 * 24) = 327680 / 576 = 568.9, which truncates to 568 slots stacked 24 pixels
    // apart: a cache 13632 pixels high.
    EXPECT_EQ(f->slot_count, 568);
    EXPECT_EQ(f->cache_height, 568 * 24);
    EXPECT_EQ(f->uses_texture_cache, 0);
  }
  // The plain default font keeps 1-bit glyphs and the outlined log font 8-bit ones.
  EXPECT_EQ(def->bitmap_bits, 1);
  EXPECT_EQ(log->bitmap_bits, 8);
  EXPECT_EQ(std::string(platform::GetFontFilePath(def->gdi_font)).find("gothic") != std::string::npos, true);
  char face[256] = "x";
  int size = 0;
  int thickness = 0;
  EXPECT_EQ(GetFontAttributes(face, &size, &thickness, FetchDefaultFont()), 0);
  EXPECT_STREQ(face, "");
  EXPECT_EQ(size, 16);
  EXPECT_EQ(thickness, 6);
}

TEST_F(FontTest, FortyFontsFillTheTable) {
  Start();
  std::vector<int> made;
  // The two engine fonts hold indices 0 and 1, so 38 more fill the table's 40 and the last lands
  // at index 39.
  for (int i = 0; i < 38; ++i) {
    made.push_back(CreateFontToHandle(nullptr, 12, -1, -1, -1, -1, 0, -1, -1));
    ASSERT_GE(made.back(), 0) << i;
  }
  EXPECT_EQ(HandleIndexOf(made.back()), 39);
  // The 41st creation is refused with -1, and the limit line is logged.
  EXPECT_EQ(CreateFontToHandle(nullptr, 12, -1, -1, -1, -1, 0, -1, -1), -1);
  EXPECT_TRUE(LogHas("作成できるフォントハンドル数 40 の限界を超えました"));
  EXPECT_EQ(LiveFonts(), 40);
  ASSERT_EQ(DestroyFont(made[5]), 0);
  // Destroying made[5], at index 5 + 2 = 7, frees that slot, and the next creation takes it.
  EXPECT_EQ(HandleIndexOf(CreateFontToHandle(nullptr, 12, -1, -1, -1, -1, 0, -1, -1)), 7);
}

// An unknown face name fails with -1 and a log line and adds no font. A known name is kept exactly
// as given.
TEST_F(FontTest, AnUnknownFaceFailsWithoutFallingBack) {
  Start();
  int before = LiveFonts();
  EXPECT_EQ(CreateFontToHandle("No Such Face At All", 16, -1, -1, -1, -1, 0, -1, -1), -1);
  EXPECT_TRUE(LogHas("指定のフォントの作成に失敗しました"));
  EXPECT_EQ(LiveFonts(), before);
  int named = CreateFontToHandle("IPAGothic", 16, -1, -1, -1, -1, 0, -1, -1);
  ASSERT_GE(named, 0);
  char face[256] = {};
  GetFontAttributes(face, nullptr, nullptr, named);
  EXPECT_STREQ(face, "IPAGothic");
}

TEST_F(FontTest, OutlineWidthsSetTheOutlineStyle) {
  Start();
  struct Case {
    int style, width, want_style, want_width;
  } cases[] = {{0, 3, 1, 3}, {2, 2, 3, 2}, {0, 1, 0, 1}, {0, -1, 0, 1}, {1, 0, 1, 1}, {0, -7, 0, 1}};
  for (const Case& c : cases) {
    int font = CreateFontToHandle(nullptr, 16, -1, c.style, -1, c.width, 0, -1, -1);
    const FontRecord* r = GetFontRecord(font);
    ASSERT_NE(r, nullptr) << c.style << " " << c.width;
    EXPECT_EQ(r->style, c.want_style) << c.style << " " << c.width;
    EXPECT_EQ(r->outline_width, c.want_width) << c.style << " " << c.width;
    DestroyFont(font);
  }
}

TEST_F(FontTest, ValuesNoFontCanBeMadeOfAreRefused) {
  Start();
  std::string long_face(256, 'a');
  struct Case {
    const char* face;
    int style, char_set, slot, check;
  } cases[] = {
      {nullptr, 4, -1, -1, -1},    {nullptr, -2, -1, -1, -1}, {nullptr, 0, 5, -1, -1},
      {nullptr, 0, -2, -1, -1},    {nullptr, 0, -1, 40, -1},  {nullptr, 0, -1, -2, -1},
      {nullptr, 0, -1, 5, 2048},   {nullptr, 0, -1, 5, -2},   {long_face.c_str(), 0, -1, -1, -1},
  };
  int before = LiveFonts();
  // Each case breaks one rule: style 4 or -2, char set 5 or -2, slot 40 or -2, a check of 2048 or
  // -2 with slot 5, or a 256-byte face name. None of them changes the live count.
  for (const Case& c : cases) {
    EXPECT_EQ(CreateFontToHandle(c.face, 16, -1, c.style, c.char_set, -1, 0, c.slot, c.check), -1)
        << c.style << " " << c.char_set << " " << c.slot << " " << c.check;
  }
  EXPECT_EQ(LiveFonts(), before);
  EXPECT_FALSE(LogHas("指定のフォントの作成に失敗しました"));  // the long face was never tried
  // An occupied given slot is refused without a line.
  EXPECT_EQ(CreateFontToHandle(nullptr, 16, -1, 0, -1, -1, 0, 0, 7), -1);
}

TEST_F(FontTest, NumbersAndNamesNoFontFitsFailWithTheirLines) {
  Start();
  struct Case {
    const char* face;
    int size, thickness, outline;
    bool made;
    const char* line;  // the log line of a failure
  } cases[] = {
      {nullptr, 100000, -1, -1, false, "フォントの作成に失敗しました"},
      {nullptr, -100000, -1, -1, false, "フォントの作成に失敗しました"},
      {nullptr, 16, -1, 1 << 29, false, "フォントのキャッシュ用メモリの確保に失敗しました in CreateFontToHandle"},
      {"\x82", 16, -1, -1, false, "指定のフォントの作成に失敗しました"},
      {"\x82\xA0\x82", 16, -1, -1, false, "指定のフォントの作成に失敗しました"},
      {nullptr, 0, -1, -1, true, nullptr},
      {nullptr, -16, -1, -1, true, nullptr},
      {nullptr, 16, 0x7FFFFFFF, -1, true, nullptr},
      {nullptr, 16, -0x7FFFFFFF, -1, true, nullptr},
      {nullptr, 1, -1, 40, true, nullptr},
  };
  std::string long_face(255, 'a');
  // Sizes of ±100000 fail creation, an outline of 1 << 29 fails at the cache allocation, and the
  // two byte-string face names fail as named faces. Size 0, negative sizes, extreme thicknesses
  // and a 1-pixel font with a 40-pixel outline are all made.
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.size << " " << c.thickness << " " << c.outline);
    int live = LiveFonts();
    int font = CreateFontToHandle(c.face, c.size, c.thickness, -1, -1, c.outline, 0, -1, -1);
    EXPECT_EQ(font >= 0, c.made);
    if (c.line != nullptr) {
      EXPECT_TRUE(LogHas(c.line));
    }
    if (font >= 0) {
      // A font that was made must draw both characters, with DrawFontString returning 0.
      EXPECT_EQ(DrawFontString(0, 0, "Aあ", 0xFFFF, font, 0, 0), 0);
      DestroyFont(font);
    }
    // Whether made or not, the live count ends where it began.
    EXPECT_EQ(LiveFonts(), live);
  }
  EXPECT_EQ(CreateFontToHandle(long_face.c_str(), 16, -1, -1, -1, -1, 0, -1, -1), -1);
}

TEST_F(FontTest, EveryOperationRefusesWhatIsNotALiveFont) {
  Start();
  int font = CreateFontToHandle(nullptr, 16, -1, -1, -1, -1, 0, -1, -1);
  ASSERT_GE(font, 0);
  int stale = font;
  DestroyFont(font);
  // Seven handles that name no live font: -1, a destroyed font's handle, one with bit 27 flipped,
  // slot 40, the empty slot 39, the default font with 1 << 16 added, and 0x7FFFFFFF.
  int bad[] = {-1, stale, font ^ (1 << 27) /* another kind */, FontHandleOf(40, 0), FontHandleOf(39, 0),
               FetchDefaultFont() + (1 << 16) /* wrong check */, 0x7FFFFFFF};
  int notify = 5;
  for (int h : bad) {
    SCOPED_TRACE(h);
    EXPECT_EQ(IsFontHandleValid(h), 0);
    EXPECT_EQ(GetFontRecord(h), nullptr);
    EXPECT_EQ(DestroyFont(h), -1);
    EXPECT_EQ(QueryFontSize(h), -1);
    EXPECT_EQ(GetFontAttributes(nullptr, nullptr, nullptr, h), -1);
    EXPECT_EQ(SetFontCharSpacing(2, h), -1);
    EXPECT_EQ(SetFontDeleteNotify(h, &notify), -1);
    EXPECT_EQ(DrawFontString(0, 0, "A", 0xFFFF, h, 0, 0), -1);
    EXPECT_EQ(RenderFontText(0, 0, 0, 0, 1, 1, "A", 0, nullptr, nullptr, 1, h, 0, -1, 0, nullptr), -1);
    EXPECT_EQ(ResetGlyphCache(h), -1);
  }
  // The refused SetFontDeleteNotify never wrote through its pointer.
  EXPECT_EQ(notify, 5);
  // Across the 70 refused calls, ten per handle, the bad-handle line appears 7 times, once per
  // handle.
  EXPECT_EQ(LogCount("フォントハンドル値が異常です"), std::size(bad));
}

TEST_F(FontTest, CheckIdsWrapAfter2048AndNotifiesHearOfTheEnd) {
  Start();
  int first = CreateFontToHandle(nullptr, 8, -1, -1, -1, -1, 0, -1, -1);
  ASSERT_GE(first, 0);
  DestroyFont(first);
  int last = -1;
  // The first font and each of its destroyed successors reuse the same free slot. After 2048 more
  // creations the handle equals first's again, so the check id comes round after 2048.
  for (int i = 0; i < 2048; ++i) {
    last = CreateFontToHandle(nullptr, 8, -1, -1, -1, -1, 0, -1, -1);
    ASSERT_GE(last, 0);
    if (i < 2047) DestroyFont(last);
  }
  EXPECT_EQ(last, first);  // same slot, the check id came round
  int notify = 9;
  // Registering a notify sets it to 0, and destroying the font sets it to 1.
  ASSERT_EQ(SetFontDeleteNotify(last, &notify), 0);
  EXPECT_EQ(notify, 0);
  DestroyFont(last);
  EXPECT_EQ(notify, 1);
}

TEST_F(FontTest, ManyStartsAndEndsLeaveNothingAllocated) {
  // Six cycles of start, use and shut-down. Each shut-down must log an allocation count of 0.
  for (int i = 0; i < 6; ++i) {
    Start();
    CreateFontToHandle(nullptr, 20, -1, 3, -1, 2, 0, -1, -1);
    DrawFontString(0, 0, "Alloc あ", 0xFFFF, g_ScreenLogState.font, 0, 0);
    ShutDownEngine();
    EXPECT_TRUE(LogHas("Alloc num:0")) << i;
  }
}

TEST_F(FontTest, AMachineWithoutFontsStillStarts) {
  FontFolder none;
  platform::UseFontFolderOnly(none.path().c_str());
  Start();
  EXPECT_TRUE(LogHas("フォントの初期化は正常に終了しました"));
  // The engine's fonts look for their face at their first use, and fail there.
  int log_font = g_ScreenLogState.font;
  // The failed first use ends each handle. Afterwards the default font is -1 and the log's handle
  // is no longer valid, yet a present with the log shown still returns 0.
  EXPECT_EQ(DrawFontString(0, 0, "A", 0xFFFF, FetchDefaultFont(), 0, 0), -1);
  EXPECT_EQ(DrawFontString(0, 0, "A", 0xFFFF, log_font, 0, 0), -1);
  EXPECT_EQ(FetchDefaultFont(), -1);
  EXPECT_EQ(IsFontHandleValid(log_font), 0);
  EXPECT_TRUE(LogHas("フォントの作成に失敗しました"));
  g_ScreenLogState.shown = 1;
  EXPECT_EQ(PresentScreen(), 0);
  g_ScreenLogState.shown = 0;
  ShutDownEngine();
  // Shut-down after these failures still leaves no allocation.
  EXPECT_TRUE(LogHas("Alloc num:0"));
}

TEST_F(FontTest, DamagedAndBitmapOnlyFontsGiveFontsOrFailuresButNoCrash) {
  FontFolder folder;
  std::string ipa = ReadFileText("/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf");
  ASSERT_GT(ipa.size(), 100000u);
  // The first third of the IPA Gothic file, and a generated bitmap font with a 300-pixel-wide
  // glyph.
  folder.Write("damaged.ttf", ipa.substr(0, ipa.size() / 3));
  folder.Write("bitmap.bdf", MakeBitmapFont(300));
  platform::UseFontFolderOnly(folder.path().c_str());
  Start(64, 48, 32);
  int bitmap = CreateFontToHandle("TestBitmap", 16, -1, 1, -1, 2, 0, -1, -1);
  ASSERT_GE(bitmap, 0);
  const FontRecord* r = GetFontRecord(bitmap);
  // A glyph of 300 pixels widens the face's cell; drawing it writes nothing outside the screen.
  int size[2] = {};
  // Three characters give 3 * (8 + 4) = 36.
  EXPECT_EQ(RenderFontText(1, 0, 0, 0, 1, 1, "WAW", PackScreenColor(255, 255, 255),
                           g_GraphicsState.software_screen, nullptr, 1, bitmap, 0, -1, 0, size),
            3 * (8 + 4));
  const GlyphSlot* w = GetFontRecord(bitmap)->table['W'].slot;
  ASSERT_NE(w, nullptr);
  // The outlined W is 304 pixels wide, 300 plus 4, and still fits inside its cell.
  EXPECT_EQ(w->width, 300 + 4);
  EXPECT_LE(w->width, r->cell_size);
  // The folder holds IPAGothic only as the damaged copy, so creation may fail, but any font that
  // is made must draw. DestroyFont on a failed -1 is simply refused.
  for (int style = 0; style < 4; ++style) {
    int any = CreateFontToHandle("IPAGothic", 16, -1, style, -1, -1, 0, -1, -1);
    if (any >= 0) {
      EXPECT_GE(DrawFontString(0, 0, "AあW", 0xFFFFFF, any, 0, 0), 0);
    }
    DestroyFont(any);
  }
}

TEST_F(FontTest, ADamagedEmSizeKeepsCellsAndTextBoundedByTheSizeAskedFor) {
  // A face whose em shrank 2048 -> 16 gave cells over a thousand pixels wide for a 16-pixel font, and every
  // glyph drawn cleared and rasterised such a cell: a long text took minutes.
  std::string known = ReadFileText(test_support::PrivateFontFolder() + "/" + test_support::kKnownGothicFile);
  ASSERT_GT(known.size(), 100000u);
  FontFolder folder;
  folder.Write("damaged.ttf", WithUnitsPerEm(known, 16, false));
  platform::UseFontFolderOnly(folder.path().c_str());
  Start();
  // Hundreds of different kanji, each drawn into the cache once.
  std::string text;
  // Lead bytes 0x88 to 0x8F with trail bytes 0x9F to 0xFC give 8 * 94 = 752 two-byte characters.
  for (int lead = 0x88; lead <= 0x8F; ++lead)
    for (int trail = 0x9F; trail <= 0xFC; ++trail) text += {static_cast<char>(lead), static_cast<char>(trail)};
  for (int size : {16, -16, 24, 33}) {
    SCOPED_TRACE(size);
    int font = CreateFontToHandle(nullptr, size, -1, 0, -1, -1, 0, -1, -1);
    ASSERT_GE(font, 0);
    // The stand-in's measures reach at most four sizes from the origin each way.
    EXPECT_LE(GetFontRecord(font)->cell_size, 8 * std::abs(size) + 8);
    EXPECT_GE(DrawFontString(0, 0, text.c_str(), 0xFFFFFF, font, 0, 0), 0);
    // A cell height does not depend on the em: the cells are the sound face's.
    if (size > 0) {
      // Lifting the folder restriction lets the next creation use the machine's undamaged face.
      // The restriction comes back before any assertion can end the test.
      platform::UseFontFolderOnly(nullptr);
      int sound = CreateFontToHandle(nullptr, size, -1, 0, -1, -1, 0, -1, -1);
      platform::UseFontFolderOnly(folder.path().c_str());
      ASSERT_GE(sound, 0);
      EXPECT_EQ(GetFontRecord(font)->cell_size, GetFontRecord(sound)->cell_size);
      EXPECT_EQ(GetFontRecord(font)->cell_height, GetFontRecord(sound)->cell_height);
      DestroyFont(sound);
    }
    DestroyFont(font);
  }
}

}  // namespace
}  // namespace tervalo::testing
