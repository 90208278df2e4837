// glyph_cell_test.cpp -- glyphs written into cache cells from synthetic bitmaps: the software cells of each
// style, the outline stamps, the texture cells and their values, and glyphs that must stay in their cell.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/font/glyph_cache.h"
#include "engine/graphics/graph_formats.h"

namespace tervalo {
namespace {

constexpr int kCell = 16;

// A font record with a cache of two cells in one column, software (8 or 1 bit) or texture.
struct CellFont {
  CellFont(int style, int outline, bool texture) : record(std::make_unique<FontRecord>()) {
    FontRecord& f = *record;
    f.style = style;
    f.outline_width = outline;
    f.cell_size = kCell;
    f.slot_count = 2;
    f.cells_per_column = 2;
    f.cache_width = kCell;
    f.cache_height = 2 * kCell;
    f.uses_texture_cache = texture ? 1 : 0;
    if (texture) {
      bool gray = (style & FONT_STYLE_GRAYSCALE) != 0;
      f.cache_image.layout = *PickGraphFormat(gray ? 1 : 0, gray ? 0 : 1, 0, 0);
      f.cache_image.width = kCell * ((style & FONT_STYLE_OUTLINE) != 0 ? 2 : 1);
      f.cache_image.height = 2 * kCell;
      f.cache_image.pitch = 2 * f.cache_image.width;
      pixels.assign(static_cast<size_t>(f.cache_image.pitch) * f.cache_image.height, 0);
      f.cache_image.pixels = pixels.data();
    } else {
      f.bitmap_bits = style == 0 ? 1 : 8;
      f.bitmap_pitch = (kCell * f.bitmap_bits + 7) / 8;
      pixels.assign(static_cast<size_t>(f.bitmap_pitch) * f.cache_height, 0);
      f.bitmap = pixels.data();
    }
  }
  uint8_t Byte(int x, int y) const { return pixels[static_cast<size_t>(y) * record->bitmap_pitch + x]; }
  uint16_t Texel(int x, int y) const {
    return static_cast<uint16_t>(pixels[y * record->cache_image.pitch + 2 * x] |
                                 pixels[y * record->cache_image.pitch + 2 * x + 1] << 8);
  }
  // The cell's bytes around (cx, cy) as rows of characters: '.' for 0, else the digit.
  std::string Rows(int x0, int y0, int w, int h) const {
    std::string out;
    for (int y = y0; y < y0 + h; ++y) {
      for (int x = x0; x < x0 + w; ++x) out += Byte(x, y) == 0 ? '.' : static_cast<char>('0' + Byte(x, y));
      out += '\n';
    }
    return out;
  }
  std::unique_ptr<FontRecord> record;
  std::vector<uint8_t> pixels;
};

// A glyph of one pixel at level `level` (1-bit when level is 0..1 and `bits` is set).
struct OnePixel {
  explicit OnePixel(int level, bool bits) : data(4, 0) {
    data[0] = bits ? 0x80 : static_cast<uint8_t>(level);
    glyph = GlyphBits{data.data(), 4, 1, 1, bits ? 0 : 16};
  }
  std::vector<uint8_t> data;
  GlyphBits glyph;
};

TEST(GlyphCellTest, OutlineStampsHaveTheirShapes) {
  struct Case {
    int width;
    const char* rows;  // the (2w+1) square around the body pixel, then nothing outside
  } cases[] = {
      {1, ".2.\n212\n.2.\n"},
      {2, ".222.\n22222\n22122\n22222\n.222.\n"},
      {3, "...2...\n.22222.\n.22222.\n2221222\n.22222.\n.22222.\n...2...\n"},
      {4, "..22222..\n.2222222.\n222222222\n222222222\n222212222\n222222222\n222222222\n.2222222.\n..22222..\n"},
      {5, "22222222222\n22222222222\n22222222222\n22222222222\n22222222222\n22222122222\n22222222222\n"
          "22222222222\n22222222222\n22222222222\n22222222222\n"},
  };
  for (const Case& c : cases) {
    CellFont f(FONT_STYLE_OUTLINE, c.width, false);
    f.record->cell_size = f.record->cache_width = 2 * c.width + 1;
    f.record->bitmap_pitch = f.record->cell_size;
    f.pixels.assign(static_cast<size_t>(f.record->cell_size) * f.record->cell_size * 2, 0);
    f.record->bitmap = f.pixels.data();
    f.record->cache_height = 2 * f.record->cell_size;
    OnePixel p(0, true);
    WriteGlyphToSoftwareCell(f.record.get(), 0, p.glyph);
    int side = 2 * c.width + 1;
    EXPECT_EQ(f.Rows(0, 0, side, side), c.rows) << "width " << c.width;
    std::string empty_row = std::string(static_cast<size_t>(side), '.') + "\n";
    std::string empty;
    for (int y = 0; y < side; ++y) empty += empty_row;
    EXPECT_EQ(f.Rows(0, side, side, side), empty) << "width " << c.width;
  }
}

TEST(GlyphCellTest, SoftwareCellsHoldEachStylesValues) {
  // A 3 x 1 glyph with levels 16, 8, 0 (bits: ink, ink, none) at outline width 1.
  std::vector<uint8_t> levels = {16, 8, 0, 0};
  std::vector<uint8_t> bits = {0xC0, 0, 0, 0};
  struct Case {
    int style;
    const char* rows;
  } cases[] = {
      {0, nullptr},
      {FONT_STYLE_GRAYSCALE, nullptr},
      {FONT_STYLE_OUTLINE, ".22..\n2112.\n.22..\n"},
      {FONT_STYLE_OUTLINE | FONT_STYLE_GRAYSCALE, nullptr},
  };
  for (const Case& c : cases) {
    CellFont f(c.style, 1, false);
    bool gray = (c.style & FONT_STYLE_GRAYSCALE) != 0;
    GlyphBits g{gray ? levels.data() : bits.data(), 4, 3, 1, gray ? 16 : 0};
    WriteGlyphToSoftwareCell(f.record.get(), 1, g);  // cell 1: rows 16..31
    switch (c.style) {
      case 0:
        EXPECT_EQ(f.Byte(0, 16), 0xC0);
        EXPECT_EQ(f.Byte(1, 16), 0);
        break;
      case FONT_STYLE_GRAYSCALE:
        EXPECT_EQ(f.Byte(0, 16), 15);
        EXPECT_EQ(f.Byte(1, 16), 7);
        EXPECT_EQ(f.Byte(2, 16), 0);
        break;
      case FONT_STYLE_OUTLINE:
        EXPECT_EQ(f.Rows(0, 16, 5, 3), c.rows);
        break;
      default:
        // Body level - 1 in the low nibble; the strongest stamp over it in the high one.
        EXPECT_EQ(f.Byte(1, 17), 0x7F);  // body 15, stamped by its right neighbour (level 8)
        EXPECT_EQ(f.Byte(2, 17), 0xF7);  // body 7, stamped by its left neighbour (level 16)
        EXPECT_EQ(f.Byte(3, 17), 0x70);
        EXPECT_EQ(f.Byte(0, 17), 0xF0);
        EXPECT_EQ(f.Byte(1, 16), 0xF0);
        EXPECT_EQ(f.Byte(2, 16), 0x70);
        EXPECT_EQ(f.Byte(1, 18), 0xF0);
        EXPECT_EQ(f.Byte(0, 16), 0);
        break;
    }
    // Nothing was written into cell 0.
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < f.record->bitmap_pitch; ++x) ASSERT_EQ(f.Byte(x, y), 0) << c.style;
  }
}

TEST(GlyphCellTest, TextureCellsAreWhiteWithCoverageInAlpha) {
  // The format each cache gets, and the value of each level in it.
  CellFont plain(0, 1, true);
  CellFont gray(FONT_STYLE_GRAYSCALE, 1, true);
  EXPECT_EQ(plain.record->cache_image.layout.alpha_mask, 0x8000u);
  EXPECT_EQ(gray.record->cache_image.layout.alpha_mask, 0xF000u);
  struct Case {
    const CellFont* font;
    int level;
    uint16_t value;
  } cases[] = {{&plain, 0, 0x7FFF}, {&plain, 16, 0xFFFF}, {&gray, 0, 0x0FFF}, {&gray, 1, 0x0FFF},
               {&gray, 2, 0x1FFF},  {&gray, 9, 0x8FFF},   {&gray, 16, 0xFFFF}};
  for (const Case& c : cases)
    EXPECT_EQ(GlyphTextureValue(c.font->record.get(), c.level), c.value) << c.level;

  // Cell 0's glyph area starts at (1, 1), cell 1's at (1, cell + 1).
  OnePixel ink(0, true);
  WriteGlyphToTextureCell(plain.record.get(), 0, ink.glyph);
  WriteGlyphToTextureCell(plain.record.get(), 1, ink.glyph);
  EXPECT_EQ(plain.Texel(1, 1), 0xFFFF);
  EXPECT_EQ(plain.Texel(1, kCell + 1), 0xFFFF);
  EXPECT_EQ(plain.Texel(0, 0), 0);
  EXPECT_EQ(plain.Texel(2, 1), 0);
}

TEST(GlyphCellTest, TextureOutlinesAddUpLikeCoverage) {
  CellFont f(FONT_STYLE_OUTLINE | FONT_STYLE_GRAYSCALE, 1, true);
  // Two pixels side by side, levels 8 and 16: the outline pixel between their stamps takes both.
  std::vector<uint8_t> levels = {8, 16, 0, 0};
  GlyphBits g{levels.data(), 4, 2, 1, 16};
  WriteGlyphToTextureCell(f.record.get(), 0, g);
  const FontRecord* r = f.record.get();
  auto value = [&](int level) { return GlyphTextureValue(r, level); };
  // Bodies at the glyph-area origin (1, 1) plus the outline width: (2, 2) level 8, (3, 2) level 16.
  EXPECT_EQ(f.Texel(2, 2), value(8));
  EXPECT_EQ(f.Texel(3, 2), value(16));
  // Outline half: a stamp of the level-8 pixel alone gives (256 - 16 x 8) >> 4 = 8; any stamp of the
  // level-16 pixel gives 16; a pixel's own place is not in its width-1 stamp.
  int half = r->cache_width;
  EXPECT_EQ(f.Texel(half + 2, 1), value(8));
  EXPECT_EQ(f.Texel(half + 1, 2), value(8));
  EXPECT_EQ(f.Texel(half + 3, 2), value(8));
  EXPECT_EQ(f.Texel(half + 2, 2), value(16));
  EXPECT_EQ(f.Texel(half + 4, 2), value(16));
  EXPECT_EQ(f.Texel(half + 3, 1), value(16));
  EXPECT_EQ(f.Texel(half + 1, 1), value(0));  // a corner of the box: no stamp reaches it
}

TEST(GlyphCellTest, GlyphsBiggerThanTheirCellStayInIt) {
  // A 40 x 40 glyph of full ink, in every style and both caches: the neighbour cell and the bytes past the
  // cache keep their canary values.
  std::vector<uint8_t> ink(40 * 40, 16);
  std::vector<uint8_t> bits(8 * 40, 0xFF);
  for (int style = 0; style < 4; ++style) {
    for (bool texture : {false, true}) {
      CellFont f(style, 3, texture);
      size_t cell_bytes = f.pixels.size() / 2;
      f.pixels.resize(f.pixels.size() + 64, 0xAB);  // canary past the cache
      if (texture) f.record->cache_image.pixels = f.pixels.data();
      else f.record->bitmap = f.pixels.data();
      std::fill(f.pixels.begin(), f.pixels.begin() + static_cast<long>(cell_bytes), 0xCD);  // cell 0's rows
      bool gray = (style & FONT_STYLE_GRAYSCALE) != 0;
      GlyphBits g = gray ? GlyphBits{ink.data(), 40, 40, 40, 16} : GlyphBits{bits.data(), 8, 40, 40, 0};
      (texture ? WriteGlyphToTextureCell : WriteGlyphToSoftwareCell)(f.record.get(), 1, g);
      for (size_t i = 0; i < cell_bytes - (texture ? static_cast<size_t>(f.record->cache_image.pitch) : 0); ++i)
        ASSERT_EQ(f.pixels[i], 0xCD) << "style " << style << " texture " << texture << " byte " << i;
      for (size_t i = 2 * cell_bytes; i < f.pixels.size(); ++i)
        ASSERT_EQ(f.pixels[i], 0xAB) << "style " << style << " texture " << texture;
    }
  }
}

}  // namespace
}  // namespace tervalo
