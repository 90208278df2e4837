// pixel_rules_test.cpp -- the blend modes' worked values, through one-pixel pastes.
#include <gtest/gtest.h>

#include "engine/softrender/softrender.h"
#include "softrender/soft_fixture.h"

namespace tervalo::testing {
namespace {

// One worked case. It holds a single source and destination pixel in one format, the draw
// settings, the transparency argument of the paste and an optional graph factor. `expected` is the
// destination pixel after the paste.
struct OnePixel {
  bool wide;
  int alpha;          // source alpha flag
  uint32_t source;    // raw source pixel
  uint32_t dest;
  int mode, param;
  uint32_t tint;
  // Passed straight to PasteMemImg as its transparency argument. With 1, key-coloured pixels are
  // skipped, and alpha-0 pixels of alpha sources are skipped too.
  int transparent;
  int graph_factor;   // -1: no blend graph
  uint32_t expected;
  const char* what;
};

class PixelRulesTest : public SoftRenderTest {};

// Each case gets fresh 1x1 images, so one case's result never leaks into the next.
TEST_F(PixelRulesTest, WorkedValuesOfTheWholeImagePaste) {
  const uint32_t W32 = 0xFFFFFF, W16 = 0xFFFF;
  // The values follow floor rounding over 256. For "alpha 200 black over white" this gives 255 +
  // floor(200 × (0 − 255) / 256) = 255 − 200 = 55, while white over black gives floor(51000 / 256)
  // = 199. Add and subtract keep the guard bits: 0xC0C0C0 plus 0x808080 carries into every channel
  // and saturates to 0xFFFFFF, leaving the carry bit in the fourth byte.
  const OnePixel cases[] = {
      {false, 1, 0x00FFFFFF, 0, 1, 100, W32, 1, -1, Rgb16(12, 24, 12), "16 alpha 100, alpha-255 pixel: signed table"},
      {true, 1, 0xFFFFFFFF, 0, 0, 0, 0xFEFEFE, 1, -1, Rgb32(254, 254, 254), "tint 254, flag"},
      {false, 1, 0x00FFFFFF, 0, 0, 0, 0xFEFEFE, 1, -1, Rgb16(30, 62, 30), "16 tint 254, flag"},
      {true, 1, 0xFFFFFFFF, 0, 0, 0, 0xFEFEFE, 0, -1, Rgb32(253, 253, 253), "tint 254, no flag"},
      {false, 1, 0x00FFFFFF, 0, 0, 0, 0xFEFEFE, 0, -1, Rgb16(29, 61, 29), "16 tint 254, no flag"},
      {true, 0, W32, 0, 1, 200, W32, 0, -1, Rgb32(199, 199, 199), "alpha 200 white over black"},
      {true, 0, 0, W32, 1, 200, W32, 0, -1, Rgb32(55, 55, 55), "alpha 200 black over white"},
      {true, 0, W32, 0, 1, 64, W32, 0, 128, Rgb32(31, 31, 31), "alpha 64 with graph factor 128"},
      {true, 0, Rgb32(16, 32, 48), 0, 0, 0, 0x808080, 0, -1, Rgb32(8, 16, 24), "tint 128"},
      {true, 1, 0x80FFFFFF, 0, 1, 255, W32, 1, -1, Rgb32(127, 127, 127), "alpha-128 pixel at 255"},
      {true, 1, 0x80FFFFFF, 0, 1, 128, W32, 1, -1, Rgb32(63, 63, 63), "alpha-128 pixel at 128"},
      {true, 0, W32, Rgb32(192, 192, 192), 2, 128, W32, 0, -1, 0x01FFFFFF, "add saturates, carry in fourth byte"},
      {true, 0, W32, 0, 2, 128, W32, 0, -1, Rgb32(128, 128, 128), "add white onto black"},
      {true, 0, Rgb32(1, 1, 1), Rgb32(1, 1, 1), 2, 255, W32, 0, -1, Rgb32(1, 1, 2), "packed add guard bits"},
      {false, 0, Rgb16(1, 1, 1), Rgb16(1, 1, 1), 2, 255, W32, 0, -1, Rgb16(1, 1, 2), "16 packed add guard bits"},
      {true, 0, 0, 0, 3, 255, W32, 0, -1, Rgb32(1, 1, 0), "black minus black"},
      {false, 0, 0, 0, 3, 255, W32, 0, -1, Rgb16(1, 0, 0), "16 black minus black"},
      {true, 0, W32, Rgb32(64, 64, 64), 3, 255, W32, 0, -1, 0, "white minus 64"},
      {true, 0, Rgb32(64, 64, 64), Rgb32(64, 64, 64), 3, 255, W32, 0, -1, Rgb32(1, 1, 0), "64 minus 64"},
      {true, 0, W32, Rgb32(192, 192, 192), 4, 0, W32, 0, -1, Rgb32(191, 191, 191), "multiply"},
      {true, 1, 0x00FFFFFF, Rgb32(192, 192, 192), 4, 0, W32, 0, -1, 0, "multiply by alpha 0 without flag"},
      {true, 1, 0x00FFFFFF, Rgb32(192, 192, 192), 4, 0, W32, 1, -1, Rgb32(192, 192, 192), "multiply, alpha 0 skipped"},
      {true, 0, 0, Rgb32(192, 192, 192), 10, 255, W32, 0, -1, Rgb32(254, 254, 254), "invert black"},
      {true, 0, W32, Rgb32(192, 192, 192), 10, 255, W32, 0, -1, 0, "invert white"},
      {false, 0, W16, 0, 1, 100, 0xFEFEFE, 0, -1, Rgb16(11, 24, 11), "16 alpha 100 tinted"},
      {false, 0, W16, 0, 1, 100, W32, 0, 255, Rgb16(12, 24, 12), "16 alpha 100 graph 255"},
      {false, 0, W16, 0, 1, 100, W32, 0, -1, Rgb16(12, 25, 12), "16 alpha 100 mix table"},
      {false, 0, W16, 0, 1, 128, W32, 0, -1, Rgb16(15, 31, 15), "16 alpha 128 average"},
      {true, 0, W32, 0, 1, 128, W32, 0, -1, Rgb32(127, 127, 127), "32 alpha 128 average"},
      {false, 0, W16, W16, 4, 0, W32, 0, -1, Rgb16(30, 62, 30), "16 multiply white"},
      {false, 0, Rgb16(16, 32, 16), W16, 4, 0, W32, 0, -1, Rgb16(15, 31, 15), "16 multiply half"},
      {true, 0, 0x01123456, 0, 0, 0, W32, 1, -1, 0x01123456, "key colour with another fourth byte is drawn"},
      {true, 0, 0x00123456, 0x77, 0, 0, W32, 1, -1, 0x77, "key skipped"},
      {false, 1, 0xABFFFFFF, 0, 1, 100, W32, 1, -1, Rgb16(12, 24, 12), "16 alpha source top byte ignored"},
      {true, 0, W32, Rgb32(9, 9, 9), 10, 0, W32, 0, -1, Rgb32(9, 9, 9), "invert at 0"},
      {true, 0, W32, Rgb32(9, 9, 9), 11, 0, W32, 0, -1, Rgb32(9, 9, 9), "multiply-alpha at 0"},
      {true, 0, W32, Rgb32(9, 9, 9), 4, 77, W32, 0, -1, Rgb32(8, 8, 8), "multiply ignores the parameter"},
      {true, 0, W32, 0x12345678, 7, 77, W32, 0, -1, 0x12345678, "mode 7 draws nothing"},
      {true, 0, W32, 0x12345678, 12, 77, W32, 0, -1, 0x12345678, "mode 12 draws nothing"},
      {true, 0, W32, 0x12345678, 1, 0, W32, 0, -1, 0x12345678, "alpha at 0 draws nothing"},
  };
  // The single graph pixel is reused by every case and rewritten before each paste.
  SoftImage graph(1, 1, MEMIMG_FORMAT_MONO8);
  BuildBlendGraphFactorTable(128, 255);  // identity
  for (const OnePixel& c : cases) {
    int format = c.wide ? MEMIMG_FORMAT_XRGB8888 : MEMIMG_FORMAT_RGB565;
    // The key is 0x00123456 (wide) or 0x1234. So "key skipped" leaves the destination, while
    // 0x01123456 differs in the fourth byte and is drawn.
    SoftImage src(1, 1, format, 0, c.alpha, c.wide ? 0x00123456u : 0x1234u);
    SoftImage dst(1, 1, format);
    src.Set(0, 0, c.source);
    dst.Set(0, 0, c.dest);
    // Written even for cases without a graph; in those cases the paste gets nullptr and never
    // reads it.
    graph.Set(0, 0, static_cast<uint32_t>(c.graph_factor < 0 ? 0 : c.graph_factor));
    // The draw area covers just the one destination pixel.
    SetDraw(c.mode, c.param, c.tint, RECT{0, 0, 1, 1});
    PasteMemImg(dst.get(), src.get(), 0, 0, c.transparent, c.graph_factor < 0 ? nullptr : graph.get());
    EXPECT_EQ(c.expected, dst.Get(0, 0)) << c.what;
  }
}

// A palette source's skip test compares the raw index with the key, not the colour it maps to.
TEST_F(PixelRulesTest, PaletteSourcesSkipTheTransparentIndexNotItsColour) {
  for (bool wide : {false, true}) {
    int format = wide ? MEMIMG_FORMAT_XRGB8888 : MEMIMG_FORMAT_RGB565;
    // Palette source without alpha whose key is index 3.
    SoftImage src(3, 1, format, 1, 0, 3);
    src.SetPaletteEntry(3, 0x1F);
    // Entries 3 and 4 share a colour, so a colour-based test would have skipped both pixels.
    src.SetPaletteEntry(4, 0x1F);
    src.SetPaletteEntry(255, 0x3E0);
    // All 256 entries count as used, so index 255 is a valid entry.
    src.view.body->palette_entries_used = 256;
    src.Set(0, 0, 3);
    src.Set(1, 0, 4);
    src.Set(2, 0, 255);
    SoftImage dst(3, 1, format);
    dst.Fill(0);
    SetDraw(BLEND_MODE_NONE, 0, DRAW_TINT_WHITE, RECT{0, 0, 3, 1});
    PasteMemImg(dst.get(), src.get(), 0, 0, 1, nullptr);
    // Index 3 is skipped and keeps the filled 0. Index 4 is drawn although its colour equals entry
    // 3's.
    EXPECT_EQ((std::vector<uint32_t>{0, 0x1F, 0x3E0}), dst.Snapshot());
    // The transparent value 0xFFFF matches no index, 255 included.
    src.view.body->transparent_color = 0xFFFF;
    dst.Fill(0);
    PasteMemImg(dst.get(), src.get(), 0, 0, 1, nullptr);
    EXPECT_EQ((std::vector<uint32_t>{0x1F, 0x1F, 0x3E0}), dst.Snapshot());
  }
}

// A paste must rebuild its palette from its own source, not reuse what an earlier paste left.
TEST_F(PixelRulesTest, WorkPaletteHoldsNoEntriesOfAnEarlierPaste) {
  // Two palette images; the second claims fewer used entries than the index it holds.
  SoftImage first(1, 1, MEMIMG_FORMAT_XRGB8888, 1, 0, 0xFFFF);
  first.SetPaletteEntry(5, 0x00AAAAAA);
  first.view.body->palette_entries_used = 256;
  first.Set(0, 0, 5);
  SoftImage second(1, 1, MEMIMG_FORMAT_XRGB8888, 1, 0, 0xFFFF);
  second.SetPaletteEntry(5, 0x00123456);
  // Only one entry is claimed used, yet the pixel holds index 5. The expected value is still this
  // image's entry 5, not the 0x00AAAAAA of the first image.
  second.view.body->palette_entries_used = 1;
  second.Set(0, 0, 5);
  SoftImage dst(2, 1, MEMIMG_FORMAT_XRGB8888);
  SetDraw(BLEND_MODE_NONE, 0, DRAW_TINT_WHITE, RECT{0, 0, 2, 1});
  // The first paste runs before the second so that its entry 5 is in place first.
  PasteMemImg(dst.get(), first.get(), 0, 0, 0, nullptr);
  PasteMemImg(dst.get(), second.get(), 0, 0, 0, nullptr);
  EXPECT_EQ(0x00123456u, dst.Get(0, 0));
  RECT r{0, 0, 2, 1};
  // A one-pixel source stretched over two columns. Column 1 is checked, so the stretched path is
  // tested apart from the plain paste at column 0.
  PasteStretchedMemImg(dst.get(), first.get(), &r, 0, nullptr);
  PasteStretchedMemImg(dst.get(), second.get(), &r, 0, nullptr);
  EXPECT_EQ(0x00123456u, dst.Get(1, 0));
}

}  // namespace
}  // namespace tervalo::testing
