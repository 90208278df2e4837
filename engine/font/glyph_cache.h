// glyph_cache.h -- filling a font's cache of glyph cells, and the cell layouts text drawing reads.
#pragma once

#include <cstdint>

#include "engine/font/font_state.h"

namespace tervalo {

int ResetGlyphCache(int handle);
// The same for a font record fresh from zeroed memory: its table is left untouched, so its pages stay
// unmapped until glyphs are cached.
int StartGlyphCache(int handle);
int CreateGlyphCacheGraph(int handle);
int SplitTextForGlyphs(int length, const char* text, int handle, TextCharRecord* records, int* count);
GlyphSlot* RenderGlyphsToCache(int handle, int count, const TextCharRecord* records);

// Where a cell's glyph area starts: one pixel in from the cell's corner in the texture cache.
void GetGlyphAreaOrigin(const FontRecord* font, int cell, int* x, int* y);

// A glyph's bitmap as GetGlyphOutlineA gives it: 1-bit rows (levels 0 for GGO_BITMAP) or one level 0..16
// per byte, each row `pitch` bytes.
struct GlyphBits {
  const uint8_t* bits;
  int pitch;
  int width;
  int height;
  int levels;  // 0: one bit per pixel; 16: grey levels
};

// Writes a glyph into its (cleared) cell, body offset by the outline width, kept inside the cell.
void WriteGlyphToSoftwareCell(FontRecord* font, int cell, const GlyphBits& glyph);
void WriteGlyphToTextureCell(FontRecord* font, int cell, const GlyphBits& glyph);
// Clears a cell (both images of a texture cache).
void ClearGlyphCell(FontRecord* font, int cell);
// The texture value of grey level 0..16 (1-bit ink is level 16) in the cache image's format.
uint16_t GlyphTextureValue(const FontRecord* font, int level);

// True for the engine's space characters, which take a slot but draw nothing.
inline bool IsSpaceChar(const TextCharRecord& r) { return r.first == 0x20 || (r.first == 0x81 && r.second == 0x40); }

}  // namespace tervalo
