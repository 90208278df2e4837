// pixel_rules.h -- the per-pixel combine rules of every software blend mode, shared by pastes and triangles.
#pragma once

#include <cstdint>

#include "engine/softrender/render_settings.h"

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
// W is a 32-bit word or a vector of them (the row loops add eight pixels at once; vectors pass by reference).
template <class W>
[[gnu::always_inline]] inline void PackedAddInto32(W& d, const W& t) {
  W s = (d & 0xFEFEFFu) + (t & 0xFEFEFFu);
  W c = s & 0x1010100u;
  d = (c - (c >> 8)) | ((d | t) & 0x10100u) | s;
}

[[gnu::always_inline]] inline uint32_t PackedAdd32(uint32_t d, uint32_t t) {
  PackedAddInto32(d, t);
  return d;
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

// Internal rule ids: the drawn blend modes, plus the cases only the whole-image paste has.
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
  RULE_ADD_FULL = 103,     // add at parameter 255 without factors: the term is the tinted source
  RULE_SUBTRACT_FULL = 104,
  RULE_SKIP = -1,          // nothing drawn
};

// Which family of pixel rules a drawing path follows: they differ in the few places noted beside each.
enum RuleFamily : int {
  FAMILY_PASTE = 0,      // whole-image paste
  FAMILY_STRETCH = 1,    // stretched paste: no paste-only fast paths
  FAMILY_TRIANGLE = 2,   // triangles: alpha 0 is not skipped under multiply; palette subtract at 0 draws
};

// Per-draw constants, taken from the draw settings and the tables when a draw begins.
struct BlendSetup {
  int rule;
  int param;                       // N, 0..255
  uint8_t param8;                  // the same, typed so loops can use narrow lanes
  uint32_t tint;                   // 0x00RRGGBB
  bool tint_white;
  const int32_t* tint_rows[3];     // scale rows of the blue, green and red tint bytes
  const int32_t* scale_param;      // scale row of N
  const int32_t* signed_param;     // signed scale row of N, at its centre
  uint8_t mix_weight;              // N / 4, the weight of the six-bit mix (kept 8-bit: lets the loops use 16-bit lanes)
  const uint8_t* graph_factor;     // blend-graph pixel -> factor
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

// x / 63 for x in 0..63 * 63 by shifts and adds that stay within 16 bits (exact over that range, checked below).
constexpr int Divide63(int x) { return (x + (x >> 6) + 1) >> 6; }
constexpr bool Divide63IsExact() {
  for (int x = 0; x <= 63 * 63; ++x)
    if (Divide63(x) != x / 63) return false;
  return true;
}
static_assert(Divide63IsExact());

// Whether a parameter-255 add or subtract without factors may use the source itself as its term.
inline int RefineFullStrength(int rule, int param, bool graph, bool alpha_source) {
  if (param != 255 || graph || alpha_source) return rule;
  if (rule == RULE_ADD) return RULE_ADD_FULL;
  if (rule == RULE_SUBTRACT) return RULE_SUBTRACT_FULL;
  return rule;
}

template <class F>
inline int Channel(uint32_t v, int c) {
  return static_cast<int>((v >> F::kShift[c]) & static_cast<uint32_t>(F::kMax[c]));
}

// d moved toward the target by one factor p / 256: d + floor(p * (t - d) / 256), written as a weighted sum
// that never goes negative, so it fits 16-bit lanes when vectorised.
inline int MoveTowardOne(int d, int target, uint8_t p) {
  return (d * (256 - p) + target * p) >> 8;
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
  } else if constexpr (F::kWide && !kTint &&
                       ((kRule == RULE_ALPHA && !kF && !kA) || (kRule == RULE_NONE && (kF != kA)))) {
    // One factor over 32-bit pixels: red and blue in one word, green in another. Each channel's weighted
    // sum stays below 65536, so no channel carries into the next and each equals MoveTowardOne.
    uint32_t p = kRule == RULE_ALPHA ? b.param8 : static_cast<uint8_t>(kF ? f : a);
    uint32_t q = 256 - p;
    uint32_t rb = (((s & 0xFF00FFu) * p + (d & 0xFF00FFu) * q) >> 8) & 0xFF00FFu;
    uint32_t g = (((s & 0xFF00u) * p + (d & 0xFF00u) * q) >> 8) & 0xFF00u;
    return rb | g | (d & 0xFF000000u);
  } else if constexpr ((kRule == RULE_ADD_FULL || kRule == RULE_SUBTRACT_FULL) && !kTint) {
    uint32_t t = s & (F::kWide ? 0xFFFFFFu : 0xFFFFu);
    if constexpr (kRule == RULE_ADD_FULL) return PackedAdd<F>(d, t); else return PackedSubtract<F>(d, t);
  } else {
    constexpr int kWeights = (kF ? 1 : 0) + (kA ? 1 : 0);
    int64_t weights = 1;
    if constexpr (kF) weights *= f;
    if constexpr (kA) weights *= a;
    uint32_t out = 0;
    // Unrolled so the pixel loops around it can be vectorised.
#pragma GCC unroll 3
    for (int c = 0; c < 3; ++c) {
      int sc = Channel<F>(s, c);
      int dc = Channel<F>(d, c);
      if constexpr (kRule == RULE_INVERT_SOURCE) sc = F::kMax[c] - sc;
      if constexpr (kTint) sc = b.tint_rows[c][sc];
      int r = 0;
      if constexpr (kRule == RULE_MIX64) {
        r = Divide63(sc * b.mix_weight + dc * (63 - b.mix_weight));
      } else if constexpr (kRule == RULE_ADD_FULL || kRule == RULE_SUBTRACT_FULL) {
        r = sc;
      } else if constexpr (kRule == RULE_NONE) {
        if constexpr (kWeights == 0) {
          r = sc;
        } else if constexpr (kWeights == 1) {
          r = MoveTowardOne(dc, sc, static_cast<uint8_t>(kF ? f : a));
        } else {
          r = MoveToward<kWeights>(dc, sc, weights);
        }
      } else if constexpr (kRule == RULE_ALPHA || kRule == RULE_INVERT_SOURCE || kRule == RULE_MULTIPLY_ALPHA) {
        int target = sc;
        if constexpr (kRule == RULE_MULTIPLY_ALPHA) target = (sc * dc) >> F::kWidth[c];
        if constexpr (!F::kWide && kWeights == 0) {
          r = dc + b.signed_param[target - dc];
        } else if constexpr (kWeights == 0) {
          r = MoveTowardOne(dc, target, b.param8);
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
    if constexpr (kRule == RULE_ADD || kRule == RULE_ADD_FULL) return PackedAdd<F>(d, out);
    if constexpr (kRule == RULE_SUBTRACT || kRule == RULE_SUBTRACT_FULL) return PackedSubtract<F>(d, out);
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

// The new value of one destination pixel: the rule applied, or d itself when the pixel is skipped.
// Written as selects where it can be, so that row loops can be vectorised.
template <class F, class S, int kRule, bool kTint, bool kGraph, bool kTrans, int kFamily>
inline typename F::T BlendedValue(const BlendSetup& b, const SourceContext& sc, typename F::T d,
                                  typename S::Raw raw, int graph_byte) {
  using T = typename F::T;
  int f = 0;
  if constexpr (kGraph) f = b.graph_factor[graph_byte];
  if constexpr (S::kAlpha) {
    int a = S::Alpha(raw);
    uint32_t colour = S::Colour(raw, nullptr);
    if constexpr (kRule == RULE_COPY_WHOLE) {
      return static_cast<T>(colour);
    } else {
      if constexpr (kTrans) {
        // Sprites are mostly fully opaque or fully clear: branches beat computing both results here.
        if (a == 255) return Combine<F, kRule, kTint, kGraph, false>(b, d, colour, f, 0);
        constexpr bool kKeepsZero = kFamily == FAMILY_TRIANGLE && kRule == RULE_MULTIPLY;
        if (!kKeepsZero && a == 0) return d;
      }
      return Combine<F, kRule, kTint, kGraph, true>(b, d, colour, f, a);
    }
  } else {
    T r = Combine<F, kRule, kTint, kGraph, false>(b, d, S::Colour(raw, sc.palette), f, 0);
    if constexpr (kTrans) return static_cast<uint32_t>(raw) == sc.key ? d : r;
    return r;
  }
}

template <class F, class S, int kRule, bool kTint, bool kGraph, bool kTrans, int kFamily>
inline void ApplyPixel(const BlendSetup& b, const SourceContext& sc, typename F::T* dp, typename S::Raw raw,
                       int graph_byte) {
  *dp = BlendedValue<F, S, kRule, kTint, kGraph, kTrans, kFamily>(b, sc, *dp, raw, graph_byte);
}

// Builds the per-draw constants from the draw settings and the renderer tables.
BlendSetup MakeBlendSetup(int rule, int param, uint32_t tint);

}  // namespace tervalo
