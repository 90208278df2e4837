// source_cases.h -- random sources of every kind, and the sweep of settings the renderer is compared over.
#pragma once

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "softrender/soft_fixture.h"

namespace tervalo::testing {

enum class SourceKind { kDirect, kAlpha, kPalette };

// Modes drawn, modes not drawn, negative and above the last.
inline const std::vector<int> kSweepModes = {-1, 0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12};
inline const std::vector<int> kSweepParams = {0, 1, 100, 128, 200, 255};
inline const std::vector<uint32_t> kSweepTints = {0x00FFFFFF, 0x00FFFFFE, 0xAA80C0FF};

// A source of one kind filled with random pixels, some of them transparent by colour or alpha.
struct RandomSource {
  std::unique_ptr<SoftImage> image;
  RefSource ref{};
  std::vector<uint32_t> palette_raw;

  RandomSource(bool wide, SourceKind kind, int width, int height, std::mt19937& rng) {
    int format = wide ? MEMIMG_FORMAT_XRGB8888 : MEMIMG_FORMAT_RGB565;
    uint32_t key = wide ? 0x00123456u : 0x1234u;
    if (kind == SourceKind::kPalette) key = 7;
    image = std::make_unique<SoftImage>(width, height, format, kind == SourceKind::kPalette ? 1 : 0,
                                        kind == SourceKind::kAlpha ? 1 : 0, key);
    std::uniform_int_distribution<uint32_t> any;
    if (kind == SourceKind::kPalette) {
      palette_raw.resize(256);
      for (int i = 0; i < 256; ++i) {
        palette_raw[i] = wide ? (any(rng) & 0xFFFFFFu) : (any(rng) & 0xFFFFu);
        image->SetPaletteEntry(i, palette_raw[i]);
      }
      palette_raw[9] = palette_raw[7];  // same colour as the transparent index, but not transparent
      image->SetPaletteEntry(9, palette_raw[9]);
      image->view.body->palette_entries_used = 256;
    }
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        uint32_t r = any(rng);
        uint32_t v;
        int pick = static_cast<int>(r % 8);
        if (kind == SourceKind::kPalette) {
          v = pick == 0 ? 7 : (pick == 1 ? 9 : (r >> 8) & 0xFF);
        } else if (kind == SourceKind::kAlpha) {
          uint32_t alpha = pick == 0 ? 0 : (pick <= 2 ? 255 : (r >> 24));
          v = wide ? ((r & 0xFFFFFFu) | alpha << 24) : ((r >> 8 & 0xFFFFu) | alpha << 16 | (r & 0xFFu) << 24);
        } else if (pick == 0) {
          v = key;
        } else if (pick == 1 && wide) {
          v = key | 0x01000000u;  // the key's colour with another fourth byte is not transparent
        } else {
          v = wide ? r : (r & 0xFFFFu);
        }
        image->Set(x, y, v);
      }
    }
    ref.wide = wide;
    ref.palette = kind == SourceKind::kPalette;
    ref.alpha = kind == SourceKind::kAlpha;
    ref.key = key;
    ref.palette_rgb = palette_raw.empty() ? nullptr : palette_raw.data();
  }
};

inline std::string KindName(SourceKind k) {
  return k == SourceKind::kDirect ? "direct" : (k == SourceKind::kAlpha ? "alpha" : "palette");
}

// A random destination (the canary border is everything outside the draw area).
inline void RandomFill(SoftImage& image, std::mt19937& rng) {
  std::uniform_int_distribution<uint32_t> any;
  bool wide = image.view.body->format == MEMIMG_FORMAT_XRGB8888;
  for (int y = 0; y < image.view.height; ++y)
    for (int x = 0; x < image.view.width; ++x) image.Set(x, y, wide ? any(rng) : (any(rng) & 0xFFFFu));
}

// A random blend graph and the factor table for it.
struct RandomGraph {
  std::unique_ptr<SoftImage> image;
  int parameter = 100;
  int range = 60;
  RandomGraph(int width, int height, std::mt19937& rng) {
    image = std::make_unique<SoftImage>(width, height, MEMIMG_FORMAT_MONO8);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) image->Set(x, y, static_cast<uint32_t>(byte(rng)));
    BuildBlendGraphFactorTable(parameter, range);
  }
  int Factor(int x, int y) { return RefGraphFactor(parameter, range, static_cast<int>(image->Get(x, y))); }
};

// Draws once with every solid setting of the sweep, in a random colour over random pixels, and compares with the
// reference rules applied to the pixels `covers(index)` names. `draw(colour)` draws with the settings in place.
template <class Covers, class Draw>
void SweepSolidSettings(std::mt19937& rng, SoftImage& dst, bool wide, bool triangle, const RECT& area, Covers covers,
                        Draw draw) {
  for (int mode : kSweepModes) {
    for (int param : kSweepParams) {
      for (uint32_t tint : kSweepTints) {
        uint32_t colour = std::uniform_int_distribution<uint32_t>()(rng);
        RandomFill(dst, rng);
        std::vector<uint32_t> expected = dst.Snapshot();
        for (size_t i = 0; i < expected.size(); ++i) {
          if (covers(i)) expected[i] = RefSolidPixel(wide, RefSettings{mode, param, tint}, colour, triangle, expected[i]);
        }
        SetDraw(mode, param, tint, area);
        draw(colour);
        ASSERT_EQ(expected, dst.Snapshot()) << wide << " mode " << mode << " param " << param << " tint " << tint;
      }
    }
  }
}

}  // namespace tervalo::testing
