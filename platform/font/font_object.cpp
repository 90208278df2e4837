// font_object.cpp -- GDI fonts over FreeType faces: creation, sizing, text metrics and memory DCs.
#include <ft2build.h>
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "platform/font/font_object.h"

namespace tervalo::platform {

namespace {

int CodePageOfCharSet(uint32_t char_set) {
  switch (char_set) {
    case HANGEUL_CHARSET: return 949;
    case CHINESEBIG5_CHARSET: return 950;
    case GB2312_CHARSET: return 936;
    default: return 932;  // the engine's own code page
  }
}

long RoundDiv(int64_t numerator, int64_t denominator) {
  return static_cast<long>((numerator + denominator / 2) / denominator);
}

// A damaged face's measures (an em too small for its tables) would make cells as oversized as its glyphs; its
// widest advance is at least a pixel, so that a cell has room for what is cut to it.
void BoundMetricsToReach(FontObject* font) {
  TEXTMETRICA& m = font->metrics;
  m.tmDescent = std::min(m.tmHeight - m.tmAscent, font->reach);
  m.tmAscent = std::min(m.tmAscent, font->reach);
  m.tmHeight = m.tmAscent + m.tmDescent;
  m.tmInternalLeading = std::min(m.tmInternalLeading, m.tmHeight);
  m.tmMaxCharWidth = std::clamp(m.tmMaxCharWidth, 1, font->reach);
  m.tmAveCharWidth = std::min(m.tmAveCharWidth, font->reach);
}

// Sets the size of a scalable face and fills the metrics. Height > 0 is the cell height (win ascent + descent),
// so the face's em does not enter it; height < 0 is the em height. A face's em far smaller than its cell is
// damaged (a sound face's cell spans about an em): its cell stands for the em, so that its glyphs come out at
// the size asked for instead of many times it.
bool SizeScalableFace(FontObject* font, int height) {
  FT_Face face = font->face;
  int64_t units = face->units_per_EM;
  if (units <= 0) return false;
  int64_t ascent_units = face->ascender;
  int64_t descent_units = -face->descender;
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  if (os2 != nullptr && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
    ascent_units = os2->usWinAscent;
    descent_units = os2->usWinDescent;
  }
  int64_t cell_units = ascent_units + descent_units;
  if (cell_units <= 0) cell_units = units;
  int64_t em_units = units * kGlyphReachInSizes < cell_units ? cell_units : units;
  // Pixels per font unit: pixels / font_units.
  int64_t pixels = height > 0 ? height : -int64_t{height};
  int64_t font_units = height > 0 ? cell_units : em_units;
  TEXTMETRICA& m = font->metrics;
  m.tmAscent = static_cast<int>(RoundDiv(pixels * ascent_units, font_units));
  m.tmHeight = height > 0 ? height : m.tmAscent + static_cast<int>(RoundDiv(pixels * descent_units, font_units));
  m.tmDescent = m.tmHeight - m.tmAscent;
  font->em_26_6 = RoundDiv(pixels * units * 64, font_units);
  font->unit_scale = 0;
  if (em_units == units && font->em_26_6 >= 64) {
    if (FT_Set_Char_Size(face, 0, font->em_26_6, 72, 72) != 0) return false;
  } else {
    // FreeType sizes and hints by the em, in whole pixels where the face asks for it: a damaged em, or one
    // below a pixel, would come out far from the scale wanted. Glyphs are loaded in font units and scaled here.
    font->unit_scale = static_cast<FT_Fixed>(RoundDiv(pixels * 64 * 65536, font_units));
    if (font->unit_scale <= 0) return false;
  }
  m.tmMaxCharWidth = static_cast<int>(RoundDiv(int64_t{face->max_advance_width} * pixels, font_units));
  int64_t average = os2 != nullptr && os2->version != 0xFFFF && os2->xAvgCharWidth > 0 ? os2->xAvgCharWidth
                                                                                       : face->max_advance_width / 2;
  m.tmAveCharWidth = static_cast<int>(RoundDiv(average * pixels, font_units));
  m.tmInternalLeading = m.tmHeight - static_cast<int>(RoundDiv(pixels * units, font_units));
  BoundMetricsToReach(font);
  return true;
}

// A bitmap-only face takes the strike nearest the wanted height.
bool SizeBitmapFace(FontObject* font, int height) {
  FT_Face face = font->face;
  if (face->num_fixed_sizes <= 0) return false;
  int wanted = height > 0 ? height : -height;
  int best = 0;
  for (int i = 1; i < face->num_fixed_sizes; ++i) {
    if (std::abs(face->available_sizes[i].height - wanted) < std::abs(face->available_sizes[best].height - wanted))
      best = i;
  }
  if (FT_Select_Size(face, best) != 0) return false;
  const FT_Size_Metrics& size = face->size->metrics;
  TEXTMETRICA& m = font->metrics;
  m.tmAscent = static_cast<int>(size.ascender >> 6);
  m.tmDescent = static_cast<int>(-size.descender >> 6);
  m.tmHeight = m.tmAscent + m.tmDescent;
  if (m.tmHeight <= 0) {
    m.tmHeight = face->available_sizes[best].height;
    m.tmAscent = m.tmHeight;
    m.tmDescent = 0;
  }
  m.tmMaxCharWidth = static_cast<int>(size.max_advance >> 6);
  if (m.tmMaxCharWidth <= 0) m.tmMaxCharWidth = face->available_sizes[best].width;
  m.tmAveCharWidth = face->available_sizes[best].width;
  font->em_26_6 = size.y_ppem * 64;
  return true;
}

}  // namespace

FT_Library FreeTypeLibrary() {
  static FT_Library library = nullptr;
  static std::once_flag once;
  std::call_once(once, [] {
    if (FT_Init_FreeType(&library) != 0) library = nullptr;
  });
  return library;
}

HFONT CreateFontA(int height, int, int, int, int weight, uint32_t italic, uint32_t, uint32_t, uint32_t char_set,
                  uint32_t, uint32_t, uint32_t, uint32_t, const char* face) {
  FT_Library library = FreeTypeLibrary();
  if (library == nullptr) return nullptr;
  if (height == 0) height = 16;
  // A size no screen can show is refused rather than rasterised.
  if (height > 4096 || height < -4096) return nullptr;
  std::string path;
  int index = 0;
  if (!MatchFontFile(face, static_cast<int>(char_set), weight, italic != 0, &path, &index)) return nullptr;
  auto* font = new FontObject{};
  font->path = path;
  font->reach = kGlyphReachInSizes * std::abs(height);
  font->to_unicode = reinterpret_cast<iconv_t>(-1);
  if (FT_New_Face(library, path.c_str(), index, &font->face) != 0) {
    delete font;
    return nullptr;
  }
  bool sized = FT_IS_SCALABLE(font->face) ? SizeScalableFace(font, height) : SizeBitmapFace(font, height);
  if (!sized || font->metrics.tmHeight <= 0) {
    DeleteFont(font);
    return nullptr;
  }
  font->code_page = CodePageOfCharSet(char_set);
  char name[16];
  std::snprintf(name, sizeof name, "CP%d", font->code_page);
  font->to_unicode = iconv_open("UTF-32LE", name);
  TEXTMETRICA& m = font->metrics;
  m.tmWeight = weight;
  m.tmItalic = italic != 0 ? 1 : 0;
  m.tmCharSet = static_cast<uint8_t>(char_set);
  m.tmFirstChar = 0x20;
  m.tmLastChar = 0xFF;
  m.tmDefaultChar = 0x1F;
  m.tmBreakChar = 0x20;
  m.tmDigitizedAspectX = 96;
  m.tmDigitizedAspectY = 96;
  return font;
}

int DeleteFont(HFONT font) {
  if (font == nullptr) return 0;
  if (font->face != nullptr) FT_Done_Face(font->face);
  if (font->to_unicode != reinterpret_cast<iconv_t>(-1)) iconv_close(font->to_unicode);
  delete font;
  return 1;
}

// A new DC holds the stock font, as GDI's do; it has no face, so it measures and draws nothing.
HFONT StockFont() {
  static FontObject stock{};
  return &stock;
}

HMEMDC CreateCompatibleDC(void*) { return new MemoryDC{StockFont(), nullptr}; }

int DeleteDC(HMEMDC dc) {
  delete dc;
  return dc != nullptr ? 1 : 0;
}

HFONT SelectFont(HMEMDC dc, HFONT font) {
  if (dc == nullptr || font == nullptr) return nullptr;
  HFONT old = dc->font;
  dc->font = font;
  return old;
}

int GetTextMetricsA(HMEMDC dc, TEXTMETRICA* metrics) {
  if (dc == nullptr || dc->font == nullptr || dc->font->face == nullptr || metrics == nullptr) return 0;
  *metrics = dc->font->metrics;
  return 1;
}

const char* GetFontFilePath(HFONT font) { return font != nullptr ? font->path.c_str() : nullptr; }

long GetFontEmSize26Dot6(HFONT font) { return font != nullptr ? font->em_26_6 : 0; }

}  // namespace tervalo::platform
