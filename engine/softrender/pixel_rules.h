// pixel_rules.h -- the per-pixel combine rules of every software blend mode, shared by pastes and triangles.
#pragma once

#include <cstdint>

#include "engine/graphics/draw_state.h"

namespace tervalo {

// The two pixel formats the software renderer draws into. Channel order is blue, green, red.
struct Pixel32 {
  using T = uint32_t;
  static constexpr int kShift[3] = {0, 8, 16};
  static constexpr int kWidth[3] = {8, 8, 8};
  static constexpr int kMax[3] = {255, 255, 255};
  static constexpr bool kWide = true;
};

struct Pixel16 {
  using T = uint16_t;
  static constexpr int kShift[3] = {0, 5, 11};
  static constexpr int kWidth[3] = {5, 6, 5};
  static constexpr int kMax[3] = {31, 63, 31};
  static constexpr bool kWide = false;
};

// Saturating add and subtract of three channels in one word; the low bit of green and red guards the carries.
inline uint32_t PackedAdd32(uint32_t d, uint32_t t) {
  uint32_t s = (d & 0xFEFEFFu) + (t & 0xFEFEFFu);
  uint32_t c = s & 0x1010100u;
  return (c - (c >> 8)) | ((d | t) & 0x10100u) | s;
}

inline uint32_t PackedSubtract32(uint32_t d, uint32_t t) {
  uint32_t x = (d | 0x1010100u) - (t & 0xFEFEFEFFu);
  uint32_t c = x & 0x1010100u;
  return (c - (c >> 8)) & x;
}

inline uint16_t PackedAdd16(uint32_t d, uint32_t t) {
  uint32_t s = (d & 0xF7DFu) + (t & 0xF7DFu);
  uint32_t c = s & 0x10820u;
  return static_cast<uint16_t>((c - (c >> 5)) | ((d | t) & 0x820u) | s);
}

inline uint16_t PackedSubtract16(uint32_t d, uint32_t t) {
  uint32_t x = (d | 0x10820u) - (t & 0xF7DFu);
  uint32_t c = x & 0x10820u;
  return static_cast<uint16_t>((c - (c >> 5)) & x);
}

template <class F>
inline typename F::T PackedAdd(uint32_t d, uint32_t t) {
  if constexpr (F::kWide) return PackedAdd32(d, t); else return PackedAdd16(d, t);
}

template <class F>
inline typename F::T PackedSubtract(uint32_t d, uint32_t t) {
  if constexpr (F::kWide) return PackedSubtract32(d, t); else return PackedSubtract16(d, t);
}

// Halving average of two whole words (the whole-image paste at parameter 128).
inline uint32_t HalfAverage32(uint32_t s, uint32_t d) { return ((s >> 1) & 0x7F7F7Fu) + ((d >> 1) & 0x7F7F7Fu); }
inline uint16_t HalfAverage16(uint32_t s, uint32_t d) {
  return static_cast<uint16_t>(((s >> 1) & 0x7BEFu) + ((d >> 1) & 0x7BEFu));
}

// Internal rule ids: the drawn blend modes, plus the special cases of the whole-image paste.
enum PixelRule : int {
  RULE_NONE = BLEND_MODE_NONE,
  RULE_ALPHA = BLEND_MODE_ALPHA,
  RULE_ADD = BLEND_MODE_ADD,
  RULE_SUBTRACT = BLEND_MODE_SUBTRACT,
  RULE_MULTIPLY = BLEND_MODE_MULTIPLY,
  RULE_INVERT_SOURCE = BLEND_MODE_INVERT_SOURCE,
  RULE_MULTIPLY_ALPHA = BLEND_MODE_MULTIPLY_ALPHA,
  RULE_AVERAGE = 100,      // parameter 128, plain variant
  RULE_MIX64 = 101,        // 16-bit, other parameters, plain variant
  RULE_COPY_WHOLE = 102,   // alpha source copied as it is
  RULE_SKIP = -1,          // nothing drawn
};

// Which family of pixel rules a drawing path follows: they differ in a few documented places.
enum RuleFamily : int {
  FAMILY_PASTE = 0,      // whole-image paste
  FAMILY_STRETCH = 1,    // stretched paste: no paste-only fast paths
  FAMILY_TRIANGLE = 2,   // triangles: alpha 0 is not skipped under multiply; palette subtract at 0 draws
};

// Per-draw constants, taken from the draw settings and the tables when a draw begins.
struct BlendSetup {
  int rule;
  int param;                       // N, 0..255
  uint32_t tint;                   // 0x00RRGGBB
  bool tint_white;
  const int32_t* tint_rows[3];     // scale rows of the blue, green and red tint bytes
  const int32_t* scale_param;      // scale row of N
  const int32_t* signed_param;     // signed scale row of N, at its centre
  const uint8_t (*mix64)[64];      // the plane of N / 4
  const uint8_t* graph_factor;     // blend-graph pixel -> factor
  const int32_t (*scale)[256];     // whole scale table
};

// Chooses the rule for a blend mode and parameter (parameter exits of every drawing path).
// Returns RULE_SKIP for modes that draw nothing.
inline int SelectRule(int mode, int param, bool palette_triangle) {
  switch (mode) {
    case BLEND_MODE_NONE: return RULE_NONE;
    case BLEND_MODE_ALPHA:
      if (param == 255) return RULE_NONE;
      return param == 0 ? RULE_SKIP : RULE_ALPHA;
    case BLEND_MODE_ADD: return param == 0 ? RULE_SKIP : RULE_ADD;
    case BLEND_MODE_SUBTRACT: return param == 0 && !palette_triangle ? RULE_SKIP : RULE_SUBTRACT;
    case BLEND_MODE_MULTIPLY: return RULE_MULTIPLY;
    case BLEND_MODE_INVERT_SOURCE: return RULE_INVERT_SOURCE;
    case BLEND_MODE_MULTIPLY_ALPHA: return RULE_MULTIPLY_ALPHA;
    default: return RULE_SKIP;
  }
}

template <class F>
inline int Channel(uint32_t v, int c) {
  return static_cast<int>((v >> F::kShift[c]) & static_cast<uint32_t>(F::kMax[c]));
}

// d moved toward the target by the product p of k factors, each read as factor / 256.
template <int kFactors>
inline int MoveToward(int d, int target, int64_t p) {
  if constexpr (kFactors >= 3) {
    return d + static_cast<int>((p * (target - d)) >> (8 * kFactors));
  } else {
    return d + ((static_cast<int>(p) * (target - d)) >> (8 * kFactors));
  }
}

// Combines one source colour into one destination pixel by the general rules.
// kF: a blend-graph factor f is present; kA: the source alpha a is a factor of this pixel.
// s is the source word (32-bit: with its fourth byte; 16-bit: the 5-6-5 value).
template <class F, int kRule, bool kTint, bool kF, bool kA>
inline typename F::T Combine(const BlendSetup& b, typename F::T d, uint32_t s, int f, int a) {
  using T = typename F::T;
  if constexpr (kRule == RULE_COPY_WHOLE) {
    return static_cast<T>(s);
  } else if constexpr (kRule == RULE_AVERAGE) {
    if constexpr (F::kWide) return HalfAverage32(s, d); else return HalfAverage16(s, d);
  } else if constexpr (kRule == RULE_NONE && !kF && !kA && !kTint) {
    return static_cast<T>(s);
  } else {
    constexpr int kWeights = (kF ? 1 : 0) + (kA ? 1 : 0);
    int64_t weights = 1;
    if constexpr (kF) weights *= f;
    if constexpr (kA) weights *= a;
    uint32_t out = 0;
    for (int c = 0; c < 3; ++c) {
      int sc = Channel<F>(s, c);
      int dc = Channel<F>(d, c);
      if constexpr (kRule == RULE_INVERT_SOURCE) sc = F::kMax[c] - sc;
      if constexpr (kTint) sc = b.tint_rows[c][sc];
      int r = 0;
      if constexpr (kRule == RULE_MIX64) {
        r = b.mix64[sc][dc];
      } else if constexpr (kRule == RULE_NONE) {
        if constexpr (kWeights == 0) r = sc; else r = MoveToward<kWeights>(dc, sc, weights);
      } else if constexpr (kRule == RULE_ALPHA || kRule == RULE_INVERT_SOURCE || kRule == RULE_MULTIPLY_ALPHA) {
        int target = sc;
        if constexpr (kRule == RULE_MULTIPLY_ALPHA) target = (sc * dc) >> F::kWidth[c];
        if constexpr (!F::kWide && kWeights == 0) {
          r = dc + b.signed_param[target - dc];
        } else {
          r = MoveToward<kWeights + 1>(dc, target, weights * b.param);
        }
      } else if constexpr (kRule == RULE_ADD || kRule == RULE_SUBTRACT) {
        if constexpr (kWeights == 0) {
          r = b.scale_param[sc];
        } else if constexpr (F::kWide) {
          r = static_cast<int>((sc * weights * b.param) >> (8 * (kWeights + 1)));
        } else {
          r = b.scale_param[static_cast<int>((sc * weights) >> (8 * kWeights))];
        }
      } else if constexpr (kRule == RULE_MULTIPLY) {
        r = static_cast<int>((weights * sc * dc) >> (8 * kWeights + F::kWidth[c]));
      }
      out |= static_cast<uint32_t>(r) << F::kShift[c];
    }
    if constexpr (kRule == RULE_ADD) return PackedAdd<F>(d, out);
    if constexpr (kRule == RULE_SUBTRACT) return PackedSubtract<F>(d, out);
    if constexpr (F::kWide) out |= d & 0xFF000000u;
    return static_cast<T>(out);
  }
}

// The kinds of source pixel: how a raw source value gives its colour, alpha and transparency.
struct SourceDirect32 {
  using Raw = uint32_t;
  static constexpr bool kAlpha = false;
  static constexpr bool kPalette = false;
  static uint32_t Colour(Raw r, const void*) { return r; }
};
struct SourceDirect16 {
  using Raw = uint16_t;
  static constexpr bool kAlpha = false;
  static constexpr bool kPalette = false;
  static uint32_t Colour(Raw r, const void*) { return r; }
};
struct SourceAlpha32 {
  using Raw = uint32_t;
  static constexpr bool kAlpha = true;
  static constexpr bool kPalette = false;
  static uint32_t Colour(Raw r, const void*) { return r; }
  static int Alpha(Raw r) { return static_cast<int>(r >> 24); }
};
struct SourceAlpha16 {
  using Raw = uint32_t;
  static constexpr bool kAlpha = true;
  static constexpr bool kPalette = false;
  static uint32_t Colour(Raw r, const void*) { return r & 0xFFFFu; }
  static int Alpha(Raw r) { return static_cast<int>((r >> 16) & 0xFFu); }
};
struct SourcePalette32 {
  using Raw = uint8_t;
  static constexpr bool kAlpha = false;
  static constexpr bool kPalette = true;
  static uint32_t Colour(Raw r, const void* palette) { return static_cast<const uint32_t*>(palette)[r]; }
};
struct SourcePalette16 {
  using Raw = uint8_t;
  static constexpr bool kAlpha = false;
  static constexpr bool kPalette = true;
  static uint32_t Colour(Raw r, const void* palette) { return static_cast<const uint16_t*>(palette)[r]; }
};

// What one drawn pixel needs besides the setup: the transparent value and the palette.
struct SourceContext {
  uint32_t key;            // transparent value compared with the raw pixel
  const void* palette;     // palette entries in the destination's format, or null
};

// Applies the skip tests and the rule to one destination pixel.
template <class F, class S, int kRule, bool kTint, bool kGraph, bool kTrans, int kFamily>
inline void ApplyPixel(const BlendSetup& b, const SourceContext& sc, typename F::T* dp, typename S::Raw raw,
                       int graph_byte) {
  int f = 0;
  if constexpr (kGraph) f = b.graph_factor[graph_byte];
  if constexpr (S::kAlpha) {
    int a = S::Alpha(raw);
    uint32_t colour = S::Colour(raw, nullptr);
    if constexpr (kRule == RULE_COPY_WHOLE) {
      *dp = static_cast<typename F::T>(colour);
      return;
    }
    if constexpr (kTrans) {
      if (a == 0 && !(kFamily == FAMILY_TRIANGLE && kRule == RULE_MULTIPLY)) return;
      if (a == 255) {
        *dp = Combine<F, kRule, kTint, kGraph, false>(b, *dp, colour, f, 0);
        return;
      }
    }
    *dp = Combine<F, kRule, kTint, kGraph, true>(b, *dp, colour, f, a);
  } else {
    if constexpr (kTrans) {
      if (static_cast<uint32_t>(raw) == sc.key) return;
    }
    *dp = Combine<F, kRule, kTint, kGraph, false>(b, *dp, S::Colour(raw, sc.palette), f, 0);
  }
}

// Builds the per-draw constants from the draw settings and the renderer tables.
BlendSetup MakeBlendSetup(int rule, int param, uint32_t tint);

}  // namespace tervalo
