// solid_rules.h -- combining one solid colour with destination pixels: fills, lines and flat triangles.
#pragma once

#include <cstdint>

#include "engine/softrender/dispatch.h"

namespace tervalo {

// Per-draw constants of a solid colour; colour is already tinted (and inverted for the invert mode).
struct SolidSetup {
  int rule;
  uint32_t colour;
  const int32_t* scale_param;   // scale row of N
  const int32_t* signed_param;  // signed scale row of N, at its centre
  int param;
  uint32_t term;                // the add and subtract term, c * N / 255 per channel
};

// Tints a colour per channel: by c * t / 255 from the scale table, or by (c * t) >> 8.
template <class F>
uint32_t TintSolidColour(uint32_t colour, uint32_t tint, bool by_table);

template <class F, int kRule>
inline typename F::T SolidPixel(const SolidSetup& s, typename F::T d) {
  using T = typename F::T;
  if constexpr (kRule == RULE_NONE) {
    return static_cast<T>(s.colour);
  } else if constexpr (kRule == RULE_ADD) {
    return PackedAdd<F>(d, s.term);
  } else if constexpr (kRule == RULE_SUBTRACT) {
    return PackedSubtract<F>(d, s.term);
  } else {
    uint32_t out = 0;
    // Unrolled so the pixel loops around it can be vectorised.
#pragma GCC unroll 3
    for (int c = 0; c < 3; ++c) {
      int cc = Channel<F>(s.colour, c);
      int dc = Channel<F>(d, c);
      int r;
      if constexpr (kRule == RULE_MULTIPLY) {
        r = (dc * cc) >> F::kWidth[c];
      } else {
        int target = cc;
        if constexpr (kRule == RULE_MULTIPLY_ALPHA) target = (dc * cc) >> F::kWidth[c];
        if constexpr (F::kWide) r = dc + (((target - dc) * s.param) >> 8);
        else r = dc + s.signed_param[target - dc];
      }
      out |= static_cast<uint32_t>(r) << F::kShift[c];
    }
    if constexpr (F::kWide) out |= d & 0xFF000000u;
    return static_cast<T>(out);
  }
}

// Prepares the solid setup for a blend mode; rule RULE_SKIP when nothing is drawn.
template <class F>
SolidSetup MakeSolidSetup(int mode, int param, uint32_t tinted_colour);

}  // namespace tervalo
