// gdi_font_test.cpp -- the GDI font stand-in: face matching, text metrics from the font file, glyph bitmaps
// equal to FreeType's own rendering of the matched file, and broken or missing fonts.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/font/gdi_font.h"
#include "tests/platform/font_files.h"
#include "tests/support/private_fonts.h"

namespace {

using namespace tervalo::platform;
using tervalo::testing::FontFolder;
using tervalo::testing::ReadFileText;

constexpr const char* kGothic = "ＭＳ ゴシック";  // Shift-JIS in the program, as the engine passes it

HFONT Make(int height, const char* face, int char_set = SHIFTJIS_CHARSET, int weight = 600) {
  return CreateFontA(height, 0, 0, 0, weight, 0, 0, 0, char_set, 0, 0, 3, 1, face);
}

std::string FileOf(HFONT font) { return font != nullptr ? GetFontFilePath(font) : std::string("(none)"); }

// A memory DC with the font selected, released at the end of the scope.
struct Dc {
  explicit Dc(HFONT font) : dc(CreateCompatibleDC(nullptr)) { old = SelectFont(dc, font); }
  ~Dc() {
    SelectFont(dc, old);
    DeleteDC(dc);
  }
  HMEMDC dc;
  HFONT old;
};

// The glyph as FreeType renders the same file at the same em size, as GDI-shaped rows.
struct Reference {
  std::vector<uint8_t> bits;
  int width = 0, rows = 0, left = 0, top = 0, advance = 0;
};

Reference RenderWithFreeType(HFONT font, uint32_t unicode, bool gray) {
  FT_Library library = nullptr;
  FT_Init_FreeType(&library);
  FT_Face face = nullptr;
  Reference r;
  if (FT_New_Face(library, GetFontFilePath(font), 0, &face) == 0) {
    FT_Set_Char_Size(face, 0, GetFontEmSize26Dot6(font), 72, 72);
    FT_Load_Char(face, unicode, FT_LOAD_RENDER | (gray ? FT_LOAD_TARGET_NORMAL : FT_LOAD_TARGET_MONO));
    const FT_Bitmap& b = face->glyph->bitmap;
    r.width = static_cast<int>(b.width);
    r.rows = static_cast<int>(b.rows);
    r.left = face->glyph->bitmap_left;
    r.top = face->glyph->bitmap_top;
    r.advance = static_cast<int>(face->glyph->advance.x >> 6);
    int pitch = gray ? (r.width + 3) / 4 * 4 : (r.width + 31) / 32 * 4;
    r.bits.assign(static_cast<size_t>(pitch) * r.rows, 0);
    for (int y = 0; y < r.rows; ++y) {
      const unsigned char* row = b.buffer + y * b.pitch;
      if (gray) {
        for (int x = 0; x < r.width; ++x) r.bits[y * pitch + x] = static_cast<uint8_t>((row[x] * 16 + 127) / 255);
      } else {
        std::memcpy(&r.bits[y * pitch], row, static_cast<size_t>((r.width + 7) / 8));
      }
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  return r;
}

// Tests that limit fonts to a folder of their own give the test fonts back, whatever ended them.
class GdiFontTest : public ::testing::Test {
 protected:
  void TearDown() override { UseFontFolderOnly(nullptr); }
};

TEST_F(GdiFontTest, FacesAreMatchedOnlyWhenTheMachineHasThem) {
  struct Case {
    const char* face;
    int char_set;
    const char* file_part;  // null: no font
  } cases[] = {
      {"IPAGothic", SHIFTJIS_CHARSET, "gothic"},
      {"ipagothic", DEFAULT_CHARSET, "gothic"},   // family names compare without case
      {"No Such Face", SHIFTJIS_CHARSET, nullptr},
      {kGothic, SHIFTJIS_CHARSET, "gothic"},      // Japanese monospace
      {kGothic, DEFAULT_CHARSET, "gothic"},
      {kGothic, HANGEUL_CHARSET, nullptr},        // no Korean face among the test fonts
      {nullptr, DEFAULT_CHARSET, ""},             // whatever fontconfig calls monospace
  };
  for (const Case& c : cases) {
    HFONT font = Make(16, c.face, c.char_set);
    if (c.file_part == nullptr) {
      EXPECT_EQ(font, nullptr) << (c.face ? c.face : "null") << " " << c.char_set;
    } else {
      ASSERT_NE(font, nullptr) << (c.face ? c.face : "null");
      EXPECT_NE(FileOf(font).find(c.file_part), std::string::npos) << FileOf(font);
    }
    DeleteFont(font);
  }
}

// A font asked for while the configuration is still loading on its own thread waits for it, and gets the
// same file as once it has loaded; a second warm-up starts nothing.
TEST_F(GdiFontTest, FontsAskedForDuringTheWarmUpMatchAsAfterIt) {
  const char* faces[] = {"IPAGothic", kGothic, nullptr};
  auto files = [&faces] {
    std::vector<std::string> out;
    for (const char* face : faces) {
      HFONT font = Make(16, face);
      out.push_back(FileOf(font));
      DeleteFont(font);
    }
    return out;
  };
  WarmUpFontMatching();
  std::vector<std::string> during = files();
  WarmUpFontMatching();
  EXPECT_EQ(during, files());
  EXPECT_NE(during[0].find("gothic"), std::string::npos) << during[0];
  EXPECT_NE(during[1].find("gothic"), std::string::npos) << during[1];
  EXPECT_NE(during[2], "(none)");
}

// Fonts get their face at first use, so nothing joins the loading thread at start-up: a process forked while
// it loads ends at once, without waiting on (or destroying) a thread it does not have.
TEST_F(GdiFontTest, AChildForkedDuringTheWarmUpEndsAtOnce) {
#if defined(__SANITIZE_THREAD__)
  // The thread checker's own runtime does not survive a fork taken while another thread runs.
  GTEST_SKIP() << "a fork from a process with other threads is outside the thread checker's reach";
#elif defined(__SANITIZE_ADDRESS__)
  // The address checker's allocator takes no lock around a fork: when the loading thread is inside it at that
  // moment (fontconfig allocates all through its load), the child inherits the allocator's lock held by a
  // thread it does not have, and its first free at exit waits forever. The Release build runs this test.
  GTEST_SKIP() << "a fork from a process whose other thread allocates is outside the address checker's reach";
#endif
  WarmUpFontMatching();
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) std::exit(0);  // the exit's handlers and destructors run, the configuration's join among them
  int status = 0;
  bool ended = false;
  for (int i = 0; i < 1000 && !ended; ++i) {
    ended = waitpid(child, &status, WNOHANG) == child;
    if (!ended) usleep(10000);
  }
  if (!ended) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  ASSERT_TRUE(ended) << "the child still waited after 10 s";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(GdiFontTest, MetricsComeFromTheFontsTables) {
  HFONT font = Make(16, "IPAGothic");
  ASSERT_NE(font, nullptr);
  FT_Library library = nullptr;
  FT_Init_FreeType(&library);
  FT_Face face = nullptr;
  ASSERT_EQ(FT_New_Face(library, GetFontFilePath(font), 0, &face), 0);
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
  ASSERT_NE(os2, nullptr);
  ASSERT_NE(hhea, nullptr);
  double cell = os2->usWinAscent + os2->usWinDescent;
  for (int height : {16, 24, -16, -30}) {
    HFONT sized = Make(height, "IPAGothic");
    Dc dc(sized);
    TEXTMETRICA tm{};
    ASSERT_EQ(GetTextMetricsA(dc.dc, &tm), 1);
    double em = height > 0 ? height * face->units_per_EM / cell : -height;
    if (height > 0) EXPECT_EQ(tm.tmHeight, height);
    else EXPECT_EQ(tm.tmHeight, std::lround(em * os2->usWinAscent / face->units_per_EM) +
                                    std::lround(em * os2->usWinDescent / face->units_per_EM));
    EXPECT_EQ(tm.tmAscent + tm.tmDescent, tm.tmHeight);
    EXPECT_EQ(tm.tmMaxCharWidth, std::lround(hhea->advance_Width_Max * em / face->units_per_EM)) << height;
    EXPECT_EQ(tm.tmWeight, 600);
    DeleteFont(sized);
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  DeleteFont(font);
}

TEST_F(GdiFontTest, GlyphsEqualFreeTypesRenderingOfTheMatchedFile) {
  struct Case {
    unsigned code;     // GDI code: Shift-JIS bytes
    uint32_t unicode;  // what it stands for
  } cases[] = {{'A', 'A'}, {'g', 'g'}, {'@', '@'}, {0x82A0, 0x3042 /* あ */}, {0x8ABF, 0x6F22 /* 漢 */},
               {0xB1, 0xFF71 /* half-width ｱ */}};
  for (int height : {16, 24, 33, -16, -33}) {
    HFONT font = Make(height, kGothic);
    ASSERT_NE(font, nullptr);
    Dc dc(font);
    for (const Case& c : cases) {
      for (bool gray : {false, true}) {
        SCOPED_TRACE(testing::Message() << std::hex << c.code << " gray " << gray << " height " << std::dec << height);
        Reference want = RenderWithFreeType(font, c.unicode, gray);
        GLYPHMETRICS gm{};
        unsigned format = gray ? GGO_GRAY4_BITMAP : GGO_BITMAP;
        uint32_t size = GetGlyphOutlineA(dc.dc, c.code, format, &gm, 0, nullptr, nullptr);
        ASSERT_EQ(size, want.bits.size());
        std::vector<uint8_t> got(size);
        ASSERT_EQ(GetGlyphOutlineA(dc.dc, c.code, format, &gm, size, got.data(), nullptr), size);
        EXPECT_EQ(got, want.bits);
        EXPECT_EQ(static_cast<int>(gm.gmBlackBoxX), want.width);
        EXPECT_EQ(static_cast<int>(gm.gmBlackBoxY), want.rows);
        EXPECT_EQ(gm.gmptGlyphOrigin.x, want.left);
        EXPECT_EQ(gm.gmptGlyphOrigin.y, want.top);
        EXPECT_EQ(gm.gmCellIncX, want.advance);
      }
    }
    DeleteFont(font);
  }
}

TEST_F(GdiFontTest, LevelsRoundCoverageToSeventeenSteps) {
  // The grey rule at its edges and midpoints, through a glyph whose coverage FreeType reports.
  HFONT font = Make(24, kGothic);
  Dc dc(font);
  Reference r = RenderWithFreeType(font, 0x6F22, true);
  GLYPHMETRICS gm{};
  std::vector<uint8_t> got(GetGlyphOutlineA(dc.dc, 0x8ABF, GGO_GRAY4_BITMAP, &gm, 0, nullptr, nullptr));
  GetGlyphOutlineA(dc.dc, 0x8ABF, GGO_GRAY4_BITMAP, &gm, static_cast<uint32_t>(got.size()), got.data(), nullptr);
  int highest = 0;
  for (uint8_t level : got) highest = level > highest ? level : highest;
  EXPECT_EQ(highest, 16);
  for (int coverage : {0, 7, 8, 23, 24, 128, 247, 248, 255}) {
    int level = (coverage * 16 + 127) / 255;
    EXPECT_EQ(level, coverage < 8 ? 0 : coverage < 24 ? 1 : coverage < 248 ? level : 16) << coverage;
  }
  DeleteFont(font);
}

TEST_F(GdiFontTest, MissingCharactersGiveTheMissingGlyphAndSpacesAreEmpty) {
  HFONT font = Make(16, kGothic);
  Dc dc(font);
  auto bits_of = [&](unsigned code, GLYPHMETRICS* gm) {
    std::vector<uint8_t> out(GetGlyphOutlineA(dc.dc, code, GGO_BITMAP, gm, 0, nullptr, nullptr));
    if (!out.empty()) GetGlyphOutlineA(dc.dc, code, GGO_BITMAP, gm, static_cast<uint32_t>(out.size()), out.data(), nullptr);
    return out;
  };
  GLYPHMETRICS missing_gm{};
  // 0x85 0x40 is no character in the code page, 0xFF is no single-byte one.
  std::vector<uint8_t> missing = bits_of(0x8540, &missing_gm);
  for (unsigned code : {0xFFu, 0x8540u, 0xFCFCu}) {
    GLYPHMETRICS gm{};
    EXPECT_EQ(bits_of(code, &gm), missing) << std::hex << code;
  }
  for (unsigned code : {0x20u, 0x8140u}) {
    GLYPHMETRICS gm{};
    EXPECT_EQ(GetGlyphOutlineA(dc.dc, code, GGO_BITMAP, &gm, 0, nullptr, nullptr), 0u);
    EXPECT_EQ(gm.gmBlackBoxX, 1u);
    EXPECT_EQ(gm.gmBlackBoxY, 1u);
    EXPECT_GT(gm.gmCellIncX, 0);
  }
  DeleteFont(font);
}

TEST_F(GdiFontTest, CallsWithoutAFontOrWithBadArgumentsFail) {
  HFONT font = Make(16, kGothic);
  GLYPHMETRICS gm{};
  TEXTMETRICA tm{};
  HMEMDC empty = CreateCompatibleDC(nullptr);
  EXPECT_EQ(GetTextMetricsA(empty, &tm), 0);
  EXPECT_EQ(GetGlyphOutlineA(empty, 'A', GGO_BITMAP, &gm, 0, nullptr, nullptr), GDI_ERROR);
  EXPECT_EQ(GetGlyphOutlineA(nullptr, 'A', GGO_BITMAP, &gm, 0, nullptr, nullptr), GDI_ERROR);
  EXPECT_EQ(SelectFont(empty, nullptr), nullptr);
  {
    Dc dc(font);
    EXPECT_EQ(GetGlyphOutlineA(dc.dc, 'A', 2 /* GGO_GRAY2 */, &gm, 0, nullptr, nullptr), GDI_ERROR);
    uint32_t size = GetGlyphOutlineA(dc.dc, 'A', GGO_BITMAP, &gm, 0, nullptr, nullptr);
    std::vector<uint8_t> small(size - 1);
    EXPECT_EQ(GetGlyphOutlineA(dc.dc, 'A', GGO_BITMAP, &gm, size - 1, small.data(), nullptr), GDI_ERROR);
  }
  DeleteDC(empty);
  EXPECT_EQ(Make(5000, kGothic), nullptr);
  DeleteFont(font);
}

TEST_F(GdiFontTest, AFolderOfBrokenOrBitmapFontsIsAllThereIs) {
  FontFolder folder;
  std::string ipa = tervalo::testing::ReadFileText("/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf");
  ASSERT_GT(ipa.size(), 100000u);
  folder.Write("damaged.ttf", ipa.substr(0, 20000));
  folder.Write("bitmap.bdf", tervalo::testing::MakeBitmapFont(200));
  UseFontFolderOnly(folder.path().c_str());

  EXPECT_EQ(Make(16, "IPAGothic"), nullptr);  // the machine's fonts are not looked at
  HFONT bitmap = Make(16, "TestBitmap");
  ASSERT_NE(bitmap, nullptr);
  {
    Dc dc(bitmap);
    TEXTMETRICA tm{};
    ASSERT_EQ(GetTextMetricsA(dc.dc, &tm), 1);
    EXPECT_EQ(tm.tmHeight, 16);
    EXPECT_EQ(tm.tmAscent, 12);
    GLYPHMETRICS gm{};
    std::vector<uint8_t> bits(GetGlyphOutlineA(dc.dc, 'A', GGO_GRAY4_BITMAP, &gm, 0, nullptr, nullptr));
    ASSERT_EQ(bits.size(), 8u * 16u);
    GetGlyphOutlineA(dc.dc, 'A', GGO_GRAY4_BITMAP, &gm, static_cast<uint32_t>(bits.size()), bits.data(), nullptr);
    EXPECT_EQ(bits, std::vector<uint8_t>(8 * 16, 16));
    EXPECT_EQ(GetGlyphOutlineA(dc.dc, 'W', GGO_BITMAP, &gm, 0, nullptr, nullptr), 28u * 200u);
    EXPECT_EQ(gm.gmBlackBoxX, 200u);
  }
  DeleteFont(bitmap);
  // Whatever the damaged file gives, nothing crashes or reads past it.
  HFONT damaged = Make(16, "IPAGothic", SHIFTJIS_CHARSET);
  if (damaged != nullptr) {
    Dc dc(damaged);
    GLYPHMETRICS gm{};
    GetGlyphOutlineA(dc.dc, 0x82A0, GGO_BITMAP, &gm, 0, nullptr, nullptr);
    DeleteFont(damaged);
  }

  FontFolder none;
  UseFontFolderOnly(none.path().c_str());
  for (const char* face : {"IPAGothic", kGothic, static_cast<const char*>(nullptr)}) EXPECT_EQ(Make(16, face), nullptr);
  UseFontFolderOnly(nullptr);
  HFONT back = Make(16, kGothic);
  EXPECT_NE(back, nullptr);
  DeleteFont(back);
}

TEST_F(GdiFontTest, ADamagedEmSizeCannotMakeGlyphsOrCellsBeyondTheSizeAskedFor) {
  // A face whose em has shrunk 2048 -> 16 has outlines up to 128 times the size asked for: its metrics, cells
  // and rasterised glyphs must still stay within a few times that size.
  std::string known = ReadFileText(test_support::PrivateFontFolder() + "/" + test_support::kKnownGothicFile);
  ASSERT_GT(known.size(), 100000u);
  const unsigned codes[] = {'A', 'W', 'g', 0x82A0 /* あ */, 0x8ABF /* 漢 */};
  for (bool measures_too : {false, true}) {
    FontFolder folder;
    std::string damaged = tervalo::testing::WithUnitsPerEm(known, 16, measures_too);
    ASSERT_EQ(damaged.size(), known.size());
    folder.Write("damaged.ttf", damaged);
    UseFontFolderOnly(folder.path().c_str());
    for (int height : {16, -16, 24, -40}) {
      SCOPED_TRACE(testing::Message() << "height " << height << " measures too " << measures_too);
      HFONT font = Make(height, "IPAGothic");
      ASSERT_NE(font, nullptr);
      int reach = 4 * std::abs(height);
      Dc dc(font);
      TEXTMETRICA tm{};
      ASSERT_EQ(GetTextMetricsA(dc.dc, &tm), 1);
      EXPECT_LE(tm.tmHeight, 2 * reach);
      EXPECT_LE(tm.tmMaxCharWidth, reach);
      EXPECT_EQ(tm.tmAscent + tm.tmDescent, tm.tmHeight);
      for (unsigned code : codes) {
        for (unsigned format : {GGO_BITMAP, GGO_GRAY4_BITMAP}) {
          GLYPHMETRICS gm{};
          uint32_t size = GetGlyphOutlineA(dc.dc, code, format, &gm, 0, nullptr, nullptr);
          ASSERT_NE(size, GDI_ERROR) << std::hex << code;
          EXPECT_LE(gm.gmBlackBoxX, static_cast<unsigned>(2 * reach)) << std::hex << code;
          EXPECT_LE(gm.gmBlackBoxY, static_cast<unsigned>(2 * reach)) << std::hex << code;
          EXPECT_LE(std::abs(gm.gmptGlyphOrigin.x), reach);
          EXPECT_LE(std::abs(gm.gmptGlyphOrigin.y), reach);
          EXPECT_LE(std::abs(gm.gmCellIncX), reach);
          std::vector<uint8_t> bits(size);
          if (size > 0) {
            EXPECT_EQ(GetGlyphOutlineA(dc.dc, code, format, &gm, size, bits.data(), nullptr), size);
          }
        }
      }
      DeleteFont(font);
    }
  }
}

// A character's box as the stand-in gives it, its bits fetched too.
struct GlyphBox {
  int width = 0, rows = 0, left = 0, top = 0, advance = 0;
};

GlyphBox BoxOf(HMEMDC dc, unsigned code, unsigned format) {
  GLYPHMETRICS gm{};
  uint32_t size = GetGlyphOutlineA(dc, code, format, &gm, 0, nullptr, nullptr);
  EXPECT_NE(size, GDI_ERROR) << std::hex << code;
  if (size == GDI_ERROR) return GlyphBox{};
  std::vector<uint8_t> bits(size);
  if (size > 0) {
    EXPECT_EQ(GetGlyphOutlineA(dc, code, format, &gm, size, bits.data(), nullptr), size);
  }
  return GlyphBox{static_cast<int>(gm.gmBlackBoxX), static_cast<int>(gm.gmBlackBoxY), gm.gmptGlyphOrigin.x,
                  gm.gmptGlyphOrigin.y, gm.gmCellIncX};
}

TEST_F(GdiFontTest, ADamagedEmSizeGivesGlyphsOfTheSizeAskedForInsideTheirCell) {
  // A face whose em has shrunk 2048 -> 16 would give a 33-pixel font's glyphs about 128 pixels high; cut only
  // at four times the size, each glyph would cost up to 16 times the sound face's work.
  std::string known = ReadFileText(test_support::PrivateFontFolder() + "/" + test_support::kKnownGothicFile);
  ASSERT_GT(known.size(), 100000u);
  const unsigned codes[] = {'A', 'W', 'g', '@', 0x82A0 /* あ */, 0x8ABF /* 漢 */, 0x9F54 /* 鬱 */};
  // Only the em damaged, or with hhea's and OS/2's measures shrunk alike (a cell that looks sound, outlines
  // 128 times too large).
  for (bool measures_too : {false, true}) {
    FontFolder folder;
    folder.Write("damaged.ttf", tervalo::testing::WithUnitsPerEm(known, 16, measures_too));
    for (int height : {16, 33, 100, -33}) {
      SCOPED_TRACE(testing::Message() << "height " << height << " measures too " << measures_too);
      UseFontFolderOnly(nullptr);
      HFONT good = Make(height, "IPAGothic");
      UseFontFolderOnly(folder.path().c_str());
      HFONT damaged = Make(height, "IPAGothic");
      ASSERT_NE(good, nullptr);
      ASSERT_NE(damaged, nullptr);
      Dc good_dc(good);
      Dc damaged_dc(damaged);
      TEXTMETRICA good_tm{};
      TEXTMETRICA tm{};
      ASSERT_EQ(GetTextMetricsA(good_dc.dc, &good_tm), 1);
      ASSERT_EQ(GetTextMetricsA(damaged_dc.dc, &tm), 1);
      // Unhinted against hinted, and for an em height the cell standing for the em: a few pixels apart.
      int slack = 2 + std::abs(height) / 10;
      if (height > 0) {
        EXPECT_EQ(tm.tmHeight, height);
      }
      EXPECT_NEAR(tm.tmHeight, std::abs(height), slack);
      if (!measures_too) {
        EXPECT_NEAR(tm.tmAscent, good_tm.tmAscent, slack);
        EXPECT_NEAR(tm.tmMaxCharWidth, good_tm.tmMaxCharWidth, slack);
      }
      for (unsigned code : codes) {
        for (unsigned format : {GGO_BITMAP, GGO_GRAY4_BITMAP}) {
          SCOPED_TRACE(testing::Message() << std::hex << code << " format " << format);
          GlyphBox box = BoxOf(damaged_dc.dc, code, format);
          // Inside the cell, give or take a pixel of rounding.
          EXPECT_GE(box.left, -1);
          EXPECT_LE(box.left + box.width, tm.tmMaxCharWidth + 1);
          EXPECT_LE(box.top, tm.tmAscent + 1);
          EXPECT_GE(box.top - box.rows, -tm.tmDescent - 1);
          EXPECT_LE(std::abs(box.advance), tm.tmMaxCharWidth + 1);
          if (measures_too) continue;
          // Only the em was damaged: the glyph the sound face draws.
          GlyphBox want = BoxOf(good_dc.dc, code, format);
          EXPECT_NEAR(box.width, want.width, slack);
          EXPECT_NEAR(box.rows, want.rows, slack);
          EXPECT_NEAR(box.left, want.left, slack);
          EXPECT_NEAR(box.top, want.top, slack);
          EXPECT_NEAR(box.advance, want.advance, slack);
        }
      }
      DeleteFont(damaged);
      DeleteFont(good);
    }
  }
}

}  // namespace
