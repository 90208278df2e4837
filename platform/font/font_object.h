// font_object.h -- what a GDI font is here: a FreeType face at one size, and the face matching behind it.
#pragma once

#include <iconv.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>

#include "platform/font/gdi_font.h"
#include "platform/gdi/memory_dc.h"

namespace tervalo::platform {

struct FontObject {
  FT_Face face;
  std::string path;
  iconv_t to_unicode;  // from the character set's code page; (iconv_t)-1 when iconv has none
  int code_page;
  long em_26_6;
  // 0 when FreeType sizes the face; else 26.6 pixels per font unit in 16.16, for a face whose em is damaged
  // or below a pixel at the size asked for: its glyphs are loaded in font units and scaled (unhinted) by this.
  FT_Fixed unit_scale;
  int reach;  // pixels from its origin an outline glyph is drawn to (see kGlyphReachInSizes)
  TEXTMETRICA metrics;
};

// An outline glyph, and the font's measures, reach at most this many times the size asked for from the
// glyph's origin: a damaged face (an em far smaller than its outlines) would otherwise rasterise glyphs
// hundreds of times that size; a glyph reaching further is cut to the font's cell. A sound face's glyphs lie
// well inside, and its cell spans fewer ems than this: a face whose cell spans more has a damaged em.
inline constexpr int kGlyphReachInSizes = 4;

// The one FreeType library of the process.
FT_Library FreeTypeLibrary();

// Finds the file for a face name (engine text, null or empty for none) under a GDI character set.
// False when nothing fits (see CreateFontA).
bool MatchFontFile(const char* face, int char_set, int weight, bool italic, std::string* path, int* index);

}  // namespace tervalo::platform
