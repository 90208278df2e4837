// glyph_cells.cpp -- writes one glyph bitmap, with its outline stamps, into a cell of the glyph cache.
#include <cstring>

#include "engine/font/glyph_cache.h"

namespace tervalo {

namespace {

// How far each row of the outline stamp reaches sideways, by outline width and row distance |dy|.
constexpr int kStampReach[5][5] = {
    {0, -1, -1, -1, -1},  // unused
    {1, 0, -1, -1, -1},   // width 1: the four neighbours (the centre is excluded below)
    {2, 2, 1, -1, -1},
    {3, 2, 2, 0, -1},
    {4, 4, 4, 3, 2},
};

bool StampCovers(int width, int dx, int dy) {
  int ax = dx < 0 ? -dx : dx;
  int ay = dy < 0 ? -dy : dy;
  if (width == 1) return ax + ay == 1;
  if (width > 4) return true;
  return ax <= kStampReach[width][ay];
}

// Calls visit(x, y) for each place of the outline stamp of width s around (px, py) that keep() allows.
template <typename Keep, typename Visit>
void ForEachStampPlace(int s, int px, int py, Keep keep, Visit visit) {
  for (int dy = -s; dy <= s; ++dy)
    for (int dx = -s; dx <= s; ++dx)
      if (StampCovers(s, dx, dy) && keep(px + dx, py + dy)) visit(px + dx, py + dy);
}

int OutlineOf(const FontRecord* font) { return (font->style & FONT_STYLE_OUTLINE) != 0 ? font->outline_width : 0; }

// Level 0..16 of glyph pixel (i, j); a 1-bit pixel is 0 or 16.
int GlyphLevel(const GlyphBits& g, int i, int j) {
  const uint8_t* row = g.bits + static_cast<int64_t>(j) * g.pitch;
  if (g.levels == 0) return (row[i >> 3] >> (7 - (i & 7))) & 1 ? 16 : 0;
  int level = row[i];
  return level > 16 ? 16 : level;
}

// A rectangle of the cache a cell may write: the cell from its glyph area, kept inside the cache.
struct CellArea {
  int x, y;           // glyph-area origin in the cache
  int right, bottom;  // exclusive
  // Whether the place (dx, dy) from the glyph-area origin is inside.
  bool Holds(int dx, int dy) const { return dx >= 0 && dy >= 0 && x + dx < right && y + dy < bottom; }
};

// Calls ink(px, py, level) for each inked glyph pixel, at its place in the cell (offset by the outline).
template <typename Ink>
void ForEachInkedPixel(const GlyphBits& g, int s, Ink ink) {
  for (int j = 0; j < g.height; ++j)
    for (int i = 0; i < g.width; ++i)
      if (int level = GlyphLevel(g, i, j); level != 0) ink(s + i, s + j, level);
}

CellArea AreaOf(const FontRecord* font, int cell) {
  CellArea a{};
  GetGlyphAreaOrigin(font, cell, &a.x, &a.y);
  a.right = a.x + font->cell_size;
  a.bottom = a.y + font->cell_size;
  if (a.right > font->cache_width) a.right = font->cache_width;
  if (a.bottom > font->cache_height) a.bottom = font->cache_height;
  return a;
}

uint8_t* SoftwareByte(FontRecord* font, int x, int y) {
  return font->bitmap + static_cast<int64_t>(y) * font->bitmap_pitch + x;
}

uint16_t* TexturePixel(FontRecord* font, int x, int y) {
  GraphImage& image = font->cache_image;
  return reinterpret_cast<uint16_t*>(image.pixels + static_cast<int64_t>(y) * image.pitch) + x;
}

}  // namespace

void GetGlyphAreaOrigin(const FontRecord* font, int cell, int* x, int* y) {
  int per_column = font->cells_per_column > 0 ? font->cells_per_column : 1;
  *x = cell / per_column * font->cell_size;
  *y = cell % per_column * font->cell_size;
  if (font->uses_texture_cache != 0) {
    *x += 1;
    *y += 1;
  }
}

uint16_t GlyphTextureValue(const FontRecord* font, int level) {
  const ColorLayout& layout = font->cache_image.layout;
  uint32_t white = layout.red_mask | layout.green_mask | layout.blue_mask;
  if (level <= 0) return static_cast<uint16_t>(white);
  uint32_t value = (static_cast<uint32_t>(level) << (layout.alpha_lowest_bit + layout.alpha_width - 4)) - 1;
  return static_cast<uint16_t>((value & 0xFFFF) | white);
}

void ClearGlyphCell(FontRecord* font, int cell) {
  CellArea a = AreaOf(font, cell);
  if (font->uses_texture_cache == 0) {
    if (font->bitmap == nullptr) return;
    int first_row = a.y;
    for (int y = first_row; y < first_row + font->cell_size && y < font->cache_height; ++y)
      std::memset(SoftwareByte(font, 0, y), 0, static_cast<size_t>(font->bitmap_pitch));
    return;
  }
  if (font->cache_image.pixels == nullptr) return;
  ZeroGraphImageRect(&font->cache_image, a.x, a.y, a.right - a.x, a.bottom - a.y);
  if (OutlineOf(font) > 0)
    ZeroGraphImageRect(&font->cache_image, a.x + font->cache_width, a.y, a.right - a.x, a.bottom - a.y);
}

void WriteGlyphToSoftwareCell(FontRecord* font, int cell, const GlyphBits& g) {
  if (font->bitmap == nullptr || g.bits == nullptr) return;
  CellArea a = AreaOf(font, cell);
  int s = OutlineOf(font);
  int style = font->style;
  auto inside = [&a](int x, int y) { return a.Holds(x, y); };
  ForEachInkedPixel(g, s, [&](int px, int py, int level) {
    if (style == 0) {
      if (inside(px, py)) *SoftwareByte(font, (a.x + px) >> 3, a.y + py) |= static_cast<uint8_t>(0x80 >> ((a.x + px) & 7));
      return;
    }
    if (style == FONT_STYLE_GRAYSCALE) {
      if (inside(px, py)) *SoftwareByte(font, a.x + px, a.y + py) = static_cast<uint8_t>(level - 1);
      return;
    }
    // Outline styles: the body, then the stamp around it.
    if (inside(px, py)) {
      uint8_t* body = SoftwareByte(font, a.x + px, a.y + py);
      if (style == FONT_STYLE_OUTLINE) *body = 1;
      else *body = static_cast<uint8_t>(*body | (level - 1));
    }
    ForEachStampPlace(s, px, py, inside, [&](int x, int y) {
      uint8_t* p = SoftwareByte(font, a.x + x, a.y + y);
      if (style == FONT_STYLE_OUTLINE) {
        if (*p != 1) *p = 2;
      } else if ((*p & 0xF0) < ((level - 1) << 4)) {
        *p = static_cast<uint8_t>((*p & 0x0F) | ((level - 1) << 4));
      }
    });
  });
}

void WriteGlyphToTextureCell(FontRecord* font, int cell, const GlyphBits& g) {
  if (font->cache_image.pixels == nullptr || g.bits == nullptr) return;
  CellArea a = AreaOf(font, cell);
  int s = OutlineOf(font);
  int half = font->cache_width;
  auto inside = [&a](int x, int y) { return a.Holds(x, y); };
  // Levels first (raw 0..16 in the cleared cell), then one pass turns them into texture values.
  ForEachInkedPixel(g, s, [&](int px, int py, int level) {
    if (inside(px, py)) *TexturePixel(font, a.x + px, a.y + py) = static_cast<uint16_t>(level);
    if (s == 0) return;
    ForEachStampPlace(s, px, py, inside, [&](int x, int y) {
      uint16_t* p = TexturePixel(font, a.x + half + x, a.y + y);
      // Overlapping stamps add up like coverage.
      *p = static_cast<uint16_t>((256 - (16 - *p) * (16 - level)) >> 4);
    });
  });
  int box_w = g.width + 2 * s;
  int box_h = g.height + 2 * s;
  for (int y = 0; y < box_h && a.y + y < a.bottom; ++y) {
    for (int x = 0; x < box_w && a.x + x < a.right; ++x) {
      uint16_t* body = TexturePixel(font, a.x + x, a.y + y);
      *body = GlyphTextureValue(font, *body);
      if (s > 0) {
        uint16_t* outline = TexturePixel(font, a.x + half + x, a.y + y);
        *outline = GlyphTextureValue(font, *outline);
      }
    }
  }
}

}  // namespace tervalo
