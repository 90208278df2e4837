// gdi_font.h -- the GDI font calls the engine makes (fonts, memory DCs, text metrics, glyph bitmaps).
#pragma once

#include <cstdint>

#include "platform/window/window.h"  // POINT

namespace tervalo::platform {

struct FontObject;
using HFONT = FontObject*;
// A memory device context: only a font can be selected into it.
struct MemoryDC;
using HMEMDC = MemoryDC*;

inline constexpr uint32_t GDI_ERROR = 0xFFFFFFFFu;
inline constexpr unsigned GGO_BITMAP = 1;
inline constexpr unsigned GGO_GRAY4_BITMAP = 5;

inline constexpr int DEFAULT_CHARSET = 1;
inline constexpr int SHIFTJIS_CHARSET = 128;
inline constexpr int HANGEUL_CHARSET = 129;
inline constexpr int GB2312_CHARSET = 134;
inline constexpr int CHINESEBIG5_CHARSET = 136;

struct TEXTMETRICA {
  int tmHeight;
  int tmAscent;
  int tmDescent;
  int tmInternalLeading;
  int tmExternalLeading;
  int tmAveCharWidth;
  int tmMaxCharWidth;
  int tmWeight;
  int tmOverhang;
  int tmDigitizedAspectX;
  int tmDigitizedAspectY;
  uint8_t tmFirstChar;
  uint8_t tmLastChar;
  uint8_t tmDefaultChar;
  uint8_t tmBreakChar;
  uint8_t tmItalic;
  uint8_t tmUnderlined;
  uint8_t tmStruckOut;
  uint8_t tmPitchAndFamily;
  uint8_t tmCharSet;
};

struct GLYPHMETRICS {
  unsigned gmBlackBoxX;
  unsigned gmBlackBoxY;
  POINT gmptGlyphOrigin;
  short gmCellIncX;
  short gmCellIncY;
};

struct FIXED {
  uint16_t fract;
  int16_t value;
};

struct MAT2 {
  FIXED eM11, eM12, eM21, eM22;
};

// Height > 0 is the cell height (ascent + descent), < 0 the em height, 0 a default of 16. Weight picks the
// face; the face name is engine text. Null when nothing the machine has fits.
HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, uint32_t italic,
                  uint32_t underline, uint32_t strike_out, uint32_t char_set, uint32_t output_precision,
                  uint32_t clip_precision, uint32_t quality, uint32_t pitch_and_family, const char* face);
int DeleteFont(HFONT font);

HMEMDC CreateCompatibleDC(void* ignored);
int DeleteDC(HMEMDC dc);
// Selects the font and returns the one it replaces (null at first); null for a null DC or font.
HFONT SelectFont(HMEMDC dc, HFONT font);
int GetTextMetricsA(HMEMDC dc, TEXTMETRICA* metrics);
// Without a buffer (or with size 0) returns the bitmap's size; GDI_ERROR for a bad format or no font.
// Rows are padded to 4 bytes; GGO_GRAY4_BITMAP gives levels 0..16, one byte each.
uint32_t GetGlyphOutlineA(HMEMDC dc, unsigned code, unsigned format, GLYPHMETRICS* metrics, uint32_t size,
                          void* buffer, const MAT2* transform);

// The file the font was matched to (for tests that check against the file itself).
const char* GetFontFilePath(HFONT font);
// The em height in pixels the font renders at (26.6 fixed point).
long GetFontEmSize26Dot6(HFONT font);

// Fonts come from this folder alone instead of the machine's (tests: damaged, bitmap-only or no fonts);
// null returns to the machine's fonts. Fonts already made are not touched.
void UseFontFolderOnly(const char* folder);

// Starts loading the machine's font configuration on a thread of its own (once per process), so the first
// font made meets it ready; the first match waits for it if it is not done yet.
void WarmUpFontMatching();
// Waits for that thread to end, if it runs (tests that count the process's threads).
void FinishFontMatchingWarmUp();

}  // namespace tervalo::platform
