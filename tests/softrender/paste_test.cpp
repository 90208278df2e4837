// paste_test.cpp -- the whole-image paste against the reference model, its clipping and its refusals.
#include <gtest/gtest.h>

#include "engine/softrender/pixel_rules.h"
#include "engine/softrender/softrender.h"
#include "softrender/source_cases.h"
#include "tests/support/row_loop_builds.h"

namespace tervalo::testing {
namespace {

class PasteTest : public SoftRenderTest {};

struct PastePlace {
  int x, y;
};

// Every pixel of the destination after a paste, as the reference model says.
std::vector<uint32_t> ExpectedPaste(SoftImage& dst, RandomSource& src, RandomGraph* graph, int x, int y,
                                    int transparent, const RECT& area, RefFamily family) {
  std::vector<uint32_t> out = dst.Snapshot();
  RefSettings s{g_SoftRenderSettings.blend_mode, g_SoftRenderSettings.blend_param, g_SoftRenderSettings.draw_tint};
  for (int py = area.top; py < area.bottom; ++py) {
    for (int px = area.left; px < area.right; ++px) {
      int sx = px - x, sy = py - y;
      if (sx < 0 || sy < 0 || sx >= src.image->view.width || sy >= src.image->view.height) continue;
      RefPixelIn in{src.image->Get(sx, sy), graph != nullptr, graph ? graph->Factor(sx, sy) : 0, transparent != 0, 0};
      uint32_t& d = out[static_cast<size_t>(py) * dst.view.width + px];
      d = RefBlitPixel(family, s, src.ref, in, d);
    }
  }
  return out;
}

struct PasteCase {
  bool wide;
  SourceKind kind;
  int mode, param;
  uint32_t tint;
  int transparent;
};

// Fills the destination at random, pastes once and compares every pixel with the reference model.
void PasteMatchesReference(SoftImage& dst, RandomSource& src, RandomGraph* g, const PasteCase& c, PastePlace at,
                           const RECT& area, std::mt19937& rng) {
  RandomFill(dst, rng);
  SetDraw(c.mode, c.param, c.tint, area);
  std::vector<uint32_t> expected = ExpectedPaste(dst, src, g, at.x, at.y, c.transparent, area, RefFamily::kPaste);
  PasteMemImg(dst.get(), src.image->get(), at.x, at.y, c.transparent, g ? g->image->get() : nullptr);
  ASSERT_EQ(expected, dst.Snapshot())
      << (c.wide ? "32" : "16") << "-bit " << KindName(c.kind) << " mode " << c.mode << " param " << c.param
      << " tint " << std::hex << c.tint << std::dec << " graph " << (g != nullptr) << " transparent "
      << c.transparent << " at " << at.x << "," << at.y;
}

TEST_F(PasteTest, EveryModeAndVariantMatchesTheReferenceWithCanaryBorders) {
  std::mt19937 rng(1234);
  const RECT area{2, 1, 14, 10};
  const PastePlace places[] = {{4, 3}, {-3, -2}, {10, 7}};
  int cases = 0;
  for (bool wide : {false, true}) {
    for (SourceKind kind : {SourceKind::kDirect, SourceKind::kAlpha, SourceKind::kPalette}) {
      RandomSource src(wide, kind, 7, 5, rng);
      RandomGraph graph(9, 6, rng);
      SoftImage dst(16, 12, wide ? MEMIMG_FORMAT_XRGB8888 : MEMIMG_FORMAT_RGB565);
      for (int mode : kSweepModes) {
        for (int param : kSweepParams) {
          for (uint32_t tint : kSweepTints) {
            for (bool with_graph : {false, true}) {
              for (int transparent : {0, 1}) {
                for (const PastePlace& at : places) {
                  ASSERT_NO_FATAL_FAILURE(PasteMatchesReference(dst, src, with_graph ? &graph : nullptr,
                                                                {wide, kind, mode, param, tint, transparent}, at,
                                                                area, rng));
                  ++cases;
                }
              }
            }
          }
        }
      }
    }
  }
  EXPECT_GT(cases, 10000);
}

// Rows long enough for the row kernels' eight-pixel blocks and their tails (37 = 4 x 8 + 5 columns; clipped
// to 34 at the left edge), for every mode, parameter, tint, graph and transparency.
TEST_F(PasteTest, LongRowsMatchTheReference) {
  test_support::ForEachRowLoopBuild([&] {
    std::mt19937 rng(4321);
    const RECT area{0, 0, 44, 8};
    const PastePlace places[] = {{5, 1}, {-3, 2}};
    for (bool wide : {false, true}) {
      for (SourceKind kind : {SourceKind::kDirect, SourceKind::kAlpha, SourceKind::kPalette}) {
        RandomSource src(wide, kind, 37, 5, rng);
        RandomGraph graph(37, 5, rng);
        SoftImage dst(44, 8, wide ? MEMIMG_FORMAT_XRGB8888 : MEMIMG_FORMAT_RGB565);
        for (int mode : kSweepModes) {
          for (int param : kSweepParams) {
            for (uint32_t tint : kSweepTints) {
              for (int variant = 0; variant < 4; ++variant) {
                const bool with_graph = variant >= 2;
                const int transparent = variant & 1;
                const PastePlace& at = places[(mode + param + variant) & 1];
                ASSERT_NO_FATAL_FAILURE(PasteMatchesReference(dst, src, with_graph ? &graph : nullptr,
                                                              {wide, kind, mode, param, tint, transparent}, at, area,
                                                              rng));
              }
            }
          }
        }
      }
    }
  });
}

// Keys in runs at both ends of each row, around a disc, as most sprites have them.
void KeyOutsideADisc(RandomSource& src) {
  const int w = src.image->view.width, h = src.image->view.height;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      double u = (x + 0.5 - w / 2.0) / (w / 2.0), v = (y + 0.5 - h / 2.0) / (h / 2.0);
      if (u * u + v * v > 0.9) src.image->Set(x, y, src.ref.key);
    }
  }
}

// The whole-row loops of the colour-key copy and of the full-strength add, over sources of every width up to
// several vectors (so every tail length), at odd places and clipped on each side, with keys scattered or in
// runs at the clipped edges. Settings next to them (a blend, a tint) must keep their own results.
TEST_F(PasteTest, KeyedCopiesAndFullAddsOfEveryWidthMatchTheReference) {
  test_support::ForEachRowLoopBuild([&] {
    std::mt19937 rng(808);
    struct Setting {
      int mode, param, transparent;
      uint32_t tint;
    };
    const Setting settings[] = {{BLEND_MODE_NONE, 0, 1, DRAW_TINT_WHITE},   {BLEND_MODE_ALPHA, 255, 1, DRAW_TINT_WHITE},
                                {BLEND_MODE_ADD, 255, 0, DRAW_TINT_WHITE},  {BLEND_MODE_ADD, 255, 1, DRAW_TINT_WHITE},
                                {BLEND_MODE_NONE, 0, 1, 0x00FFFFFE},        {BLEND_MODE_ADD, 200, 1, DRAW_TINT_WHITE}};
    const RECT area{1, 1, 55, 8};
    for (bool wide : {false, true}) {
      SoftImage dst(56, 9, wide ? MEMIMG_FORMAT_XRGB8888 : MEMIMG_FORMAT_RGB565);
      for (int width = 1; width <= 41; ++width) {
        for (bool disc : {false, true}) {
          RandomSource src(wide, SourceKind::kDirect, width, 5, rng);
          if (disc) KeyOutsideADisc(src);
          // Inside, at an odd column, clipped left and top, clipped right and bottom.
          const PastePlace places[] = {{2, 2}, {3, 1}, {-2, -1}, {55 - width + 3, 5}};
          for (const Setting& set : settings) {
            for (const PastePlace& at : places) {
              ASSERT_NO_FATAL_FAILURE(PasteMatchesReference(
                  dst, src, nullptr, {wide, SourceKind::kDirect, set.mode, set.param, set.tint, set.transparent}, at,
                  area, rng))
                  << "width " << width << " disc " << disc;
            }
          }
        }
      }
    }
  });
}

// A paste onto a view of its own source's image: apart from its source, or overlapping it. Where they overlap
// the draw takes the general loop, whose result is the one drawing pixel by pixel in row order gives (reading
// what it already wrote).
TEST_F(PasteTest, KeyedCopiesAndAddsOntoTheirOwnImageReadPixelsInDrawingOrder) {
  test_support::ForEachRowLoopBuild([&] {
    struct Setting {
      int mode, param;
    };
    const Setting settings[] = {{BLEND_MODE_NONE, 0}, {BLEND_MODE_ADD, 255}};
    // The source is the view at (3, 0): pasted below it, over it shifted right or left, and onto itself.
    const PastePlace places[] = {{4, 3}, {5, 0}, {1, 1}, {3, 0}};
    for (bool wide : {false, true}) {
      for (const Setting& set : settings) {
        if (set.mode == BLEND_MODE_ADD && !wide) continue;
        for (const PastePlace& p : places) {
          std::mt19937 rng(11);
          const uint32_t key = wide ? 0x00123456u : 0x1234u;
          SoftImage image(44, 6, wide ? MEMIMG_FORMAT_XRGB8888 : MEMIMG_FORMAT_RGB565, 0, 0, key);
          RandomFill(image, rng);
          for (int x = 0; x < 44; x += 3) image.Set(x, x % 2, key);
          MEMIMG source{};
          MakeMemImgView(&source, image.get(), 3, 0, 37, 3);
          std::vector<uint32_t> expected = image.Snapshot();
          auto at = [&](int x, int y) -> uint32_t& { return expected[static_cast<size_t>(y) * image.view.width + x]; };
          for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 37; ++x) {
              uint32_t s = at(3 + x, y);
              uint32_t& d = at(p.x + x, p.y + y);
              if (s == key) continue;
              d = set.mode == BLEND_MODE_ADD ? PackedAdd32(d, s & 0xFFFFFFu) : s;
            }
          }
          SetDraw(set.mode, set.param, DRAW_TINT_WHITE, RECT{0, 0, 44, 6});
          PasteMemImg(image.get(), &source, p.x, p.y, 1, nullptr);
          EXPECT_EQ(expected, image.Snapshot())
              << (wide ? "32" : "16") << "-bit mode " << set.mode << " at " << p.x << "," << p.y;
          ReleaseMemImg(&source);
        }
      }
    }
  });
}

TEST_F(PasteTest, ColumnZeroOfAClippedPasteShowsTheSourceAndGraphColumnItCoversAt) {
  SoftImage src(8, 1, MEMIMG_FORMAT_XRGB8888);
  for (int x = 0; x < 8; ++x) src.Set(x, 0, Rgb32(255, 255, 255));
  SoftImage graph(8, 1, MEMIMG_FORMAT_MONO8);
  for (int x = 0; x < 8; ++x) graph.Set(x, 0, static_cast<uint32_t>(x * 30));
  BuildBlendGraphFactorTable(128, 255);  // identity: factor = pixel value
  SoftImage dst(4, 1, MEMIMG_FORMAT_XRGB8888);
  dst.Fill(0);
  SetDraw(BLEND_MODE_NONE, 0, DRAW_TINT_WHITE, RECT{0, 0, 4, 1});
  PasteMemImg(dst.get(), src.get(), -3, 0, 0, graph.get());
  // column 0 shows source column 3, weighted by factor 90: 0 + floor(90 * 255 / 256) = 89
  EXPECT_EQ(Rgb32(89, 89, 89), dst.Get(0, 0));
}

TEST_F(PasteTest, RefusedDrawsLeaveTheDestinationUntouched) {
  SoftImage src16(4, 4, MEMIMG_FORMAT_RGB565);
  src16.Fill(0xFFFF);
  SoftImage dst32(8, 8, MEMIMG_FORMAT_XRGB8888);
  SoftImage dst_alpha(8, 8, MEMIMG_FORMAT_RGB565, 0, 1);
  SoftImage dst_palette(8, 8, MEMIMG_FORMAT_RGB565, 1, 0);
  SoftImage mono_a(4, 4, MEMIMG_FORMAT_MONO8), mono_b(8, 8, MEMIMG_FORMAT_MONO8);
  SoftImage small_graph(3, 4, MEMIMG_FORMAT_MONO8);
  SoftImage dst16(8, 8, MEMIMG_FORMAT_RGB565);
  for (SoftImage* d : {&dst32, &dst_alpha, &dst_palette, &mono_b, &dst16}) d->Fill(0x1111);
  mono_a.Fill(0x22);
  small_graph.Fill(255);
  BuildBlendGraphFactorTable(0, 0);  // every factor 255
  auto untouched = [](SoftImage& d) {
    for (uint32_t v : d.Snapshot()) if (v != (d.bpp() == 1 ? 0x11u : 0x1111u)) return false;
    return true;
  };
  PasteMemImg(dst32.get(), src16.get(), 0, 0, 0, nullptr);
  PasteMemImg(dst_alpha.get(), src16.get(), 0, 0, 0, nullptr);
  PasteMemImg(dst_palette.get(), src16.get(), 0, 0, 0, nullptr);
  PasteMemImg(mono_b.get(), mono_a.get(), 0, 0, 0, nullptr);
  // A blend graph narrower than the source columns it would be read over.
  PasteMemImg(dst16.get(), src16.get(), 0, 0, 0, small_graph.get());
  // Wholly outside the draw area on each side.
  for (auto p : {PastePlace{-4, 0}, PastePlace{8, 0}, PastePlace{0, -4}, PastePlace{0, 8}}) {
    PasteMemImg(dst16.get(), src16.get(), p.x, p.y, 0, nullptr);
  }
  EXPECT_TRUE(untouched(dst32));
  EXPECT_TRUE(untouched(dst_alpha));
  EXPECT_TRUE(untouched(dst_palette));
  EXPECT_TRUE(untouched(mono_b));
  EXPECT_TRUE(untouched(dst16));
  // The graph that covers the read area is accepted: only the left three columns are read.
  SetDraw(BLEND_MODE_NONE, 0, DRAW_TINT_WHITE, RECT{0, 0, 3, 8});
  PasteMemImg(dst16.get(), src16.get(), 0, 0, 0, small_graph.get());
  EXPECT_FALSE(untouched(dst16));
}

TEST_F(PasteTest, DrawAreaOutsideTheDestinationIsKeptInsideIt) {
  SoftImage src(6, 6, MEMIMG_FORMAT_RGB565);
  src.Fill(0xFFFF);
  SoftImage dst(4, 4, MEMIMG_FORMAT_RGB565);
  dst.Fill(0);
  SetDraw(BLEND_MODE_NONE, 0, DRAW_TINT_WHITE, RECT{0, 0, 100, 100});
  PasteMemImg(dst.get(), src.get(), -1, -1, 0, nullptr);  // would run past the 4 x 4 image
  for (uint32_t v : dst.Snapshot()) EXPECT_EQ(0xFFFFu, v);
  // A position at the int limit does not wrap around into the image.
  dst.Fill(0);
  PasteMemImg(dst.get(), src.get(), INT32_MAX - 2, INT32_MAX - 2, 0, nullptr);
  for (uint32_t v : dst.Snapshot()) EXPECT_EQ(0u, v);
}

// Builds a transparency-run table for a direct source from its pixels' classes.
void WriteRuns(SoftImage& img, bool alpha) {
  MemImgBody* body = img.view.body;
  uint8_t* out = body->run_table_memory;
  bool wide = body->format == MEMIMG_FORMAT_XRGB8888;
  auto kind_of = [&](int x, int y) {
    uint32_t v = img.Get(x, y);
    if (!alpha) return v == body->transparent_color ? RUN_KIND_CLEAR : RUN_KIND_OPAQUE;
    uint32_t a = wide ? v >> 24 : (v >> 16) & 0xFF;
    return a == 0 ? RUN_KIND_CLEAR : (a == 255 ? RUN_KIND_OPAQUE : RUN_KIND_PARTIAL);
  };
  for (int y = 0; y < img.view.height; ++y) {
    int x = 0;
    while (x < img.view.width) {
      uint8_t k = kind_of(x, y);
      int n = 1;
      while (n < 64 && x + n < img.view.width && kind_of(x + n, y) == k) ++n;
      *out++ = static_cast<uint8_t>(k + n - 1);
      x += n;
    }
    *out++ = RUN_END_OF_LINE;
  }
  body->run_table_valid = 1;
}

TEST_F(PasteTest, RunLengthPathMatchesTheReference) {
  std::mt19937 rng(77);
  const RECT area{0, 0, 16, 12};
  for (bool wide : {false, true}) {
    for (SourceKind kind : {SourceKind::kDirect, SourceKind::kAlpha}) {
      RandomSource random(wide, kind, 70, 3, rng);  // a row longer than one run of 64
      SoftImage src(70, 3, wide ? MEMIMG_FORMAT_XRGB8888 : MEMIMG_FORMAT_RGB565, 0,
                    kind == SourceKind::kAlpha ? 1 : 0, random.ref.key, 1);
      ASSERT_NE(nullptr, src.view.body->run_table_memory);
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 70; ++x) src.Set(x, y, random.image->Get(x, y));
      WriteRuns(src, kind == SourceKind::kAlpha);
      RandomGraph graph(70, 3, rng);
      SoftImage dst(80, 5, wide ? MEMIMG_FORMAT_XRGB8888 : MEMIMG_FORMAT_RGB565);
      for (int mode : kSweepModes) {
        for (int param : kSweepParams) {
          for (uint32_t tint : kSweepTints) {
            for (bool with_graph : {false, true}) {
              RandomFill(dst, rng);
              SetDraw(mode, param, tint, RECT{0, 0, 80, 5});
              RandomGraph* g = with_graph ? &graph : nullptr;
              std::vector<uint32_t> expected = dst.Snapshot();
              RefSettings s{mode, param, tint};
              for (int y = 0; y < 3; ++y) {
                for (int x = 0; x < 70; ++x) {
                  uint32_t raw = src.Get(x, y);
                  int run_kind = 1;
                  if (kind == SourceKind::kAlpha) {
                    uint32_t a = wide ? raw >> 24 : (raw >> 16) & 0xFF;
                    if (a == 0) continue;
                    run_kind = a == 255 ? 1 : 2;
                  } else if (raw == random.ref.key) {
                    continue;
                  }
                  RefPixelIn in{raw, with_graph, g ? g->Factor(x, y) : 0, true, run_kind};
                  uint32_t& d = expected[static_cast<size_t>(y + 1) * 80 + x + 2];
                  d = RefBlitPixel(RefFamily::kRunLength, s, random.ref, in, d);
                }
              }
              PasteMemImg(dst.get(), src.get(), 2, 1, 1, g ? g->image->get() : nullptr);
              ASSERT_EQ(expected, dst.Snapshot()) << (wide ? "32" : "16") << "-bit " << KindName(kind) << " mode "
                                                  << mode << " param " << param << " tint " << std::hex << tint;
            }
          }
        }
      }
      (void)area;
    }
  }
}

}  // namespace
}  // namespace tervalo::testing
