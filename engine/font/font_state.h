// font_state.h -- the font table, the record behind a font handle, and its glyph cache's slots and entries.
#pragma once

#include <cstdint>

#include "engine/core/handle_table.h"
#include "engine/image/graph_image.h"
#include "platform/font/gdi_font.h"

namespace tervalo {

inline constexpr int FONT_HANDLE_MAX = 40;
inline constexpr int GLYPH_SLOT_MAX = 2024;
inline constexpr int FONT_FACE_BYTES = 256;
// Bigger glyph caches are refused: nothing drawn on a screen needs them.
inline constexpr int64_t GLYPH_CACHE_BYTES_MAX = int64_t{1} << 28;

enum FontStyle : int {
  FONT_STYLE_OUTLINE = 1,
  FONT_STYLE_GRAYSCALE = 2,
};

struct CharCacheEntry;

struct GlyphSlot {
  uint8_t in_use;
  int16_t x_offset;
  int16_t y_offset;
  int16_t advance;
  int32_t cell_index;  // -1 in the entry after the last slot
  int16_t width;
  int16_t height;
  CharCacheEntry* owner;
};

struct CharCacheEntry {
  int32_t cached;
  GlyphSlot* slot;
};

// One character of a text: its bytes, the second 0 for a single-byte character.
struct TextCharRecord {
  uint8_t first;
  uint8_t second;
  uint8_t zero;
};

inline int CharCodeOf(const TextCharRecord& r) { return r.first | (r.second << 8); }

struct FontRecord {
  int check;
  int* delete_notify;
  GlyphSlot slots[GLYPH_SLOT_MAX + 1];
  CharCacheEntry table[65536];
  int next_slot;
  int slot_count;
  uint8_t* bitmap;
  int bitmap_pitch;
  int bitmap_bits;
  char face[FONT_FACE_BYTES];
  int thickness;
  int size;
  int cell_height;
  int italic;
  int char_spacing;
  int cell_size;
  platform::HFONT gdi_font;
  int style;
  int char_set_index;
  int outline_width;
  int cache_width;
  int cache_height;
  int cells_per_column;
  int cache_graph;
  int outline_half_graph;
  int cache_lost;
  GraphImage cache_image;
  int uses_texture_cache;
  // 1 while the face (match, GDI font, measures and cache) waits for the font's first use.
  int face_pending;
};

struct FontState {
  HandleTable<FontRecord, HANDLE_KIND_FONT, FONT_HANDLE_MAX> fonts;
  int texture_cache_off;
  int cache_char_count;
  int default_font;
  char default_face[128];
  int default_size;
  int default_thickness;
  int default_style;
  int default_char_set_index;
  int default_outline_width;
  int default_italic;
  int default_spacing;
};

extern FontState g_FontState;

inline int FontHandleOf(int slot, int check) { return MakeHandleValue(HANDLE_KIND_FONT, check, slot); }

// The GDI character set of each CharSetIndex.
inline constexpr int FONT_CHARSET_TABLE[5] = {1, 128, 129, 136, 134};

}  // namespace tervalo
