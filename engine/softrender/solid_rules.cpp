// solid_rules.cpp -- the tint and the per-draw term of solid-colour drawing.
#include "engine/softrender/solid_rules.h"

#include "engine/image/render_tables.h"

namespace tervalo {

// Computes the per-draw constants for solid-colour drawing in both pixel formats. TintSolidColour
// tints the caller's colour channel by channel. MakeSolidSetup then clamps the parameter, picks
// the rule and prepares the scale rows and the add/subtract term that SolidPixel reads for every
// pixel. The explicit instantiations at the end supply both functions for Pixel32 and Pixel16.
template <class F>
uint32_t TintSolidColour(uint32_t colour, uint32_t tint, bool by_table) {
  // The top byte of a 32-bit colour passes through untouched; a 16-bit colour has no such byte and
  // is masked to 16 bits on return.
  uint32_t out = F::kWide ? (colour & 0xFF000000u) : 0;
  for (int c = 0; c < 3; ++c) {
    int cc = Channel<F>(colour, c);
    int tc = static_cast<int>((tint >> (8 * c)) & 0xFF);
    int r = by_table ? ScaleRow(tc)[cc] : (cc * tc) >> 8;
    out |= static_cast<uint32_t>(r) << F::kShift[c];
  }
  return F::kWide ? out : (out & 0xFFFFu);
}

template <class F>
SolidSetup MakeSolidSetup(int mode, int param, uint32_t tinted_colour) {
  SolidSetup s{};
  // The parameter is clamped so that it indexes the scale rows in range: 300 becomes 255 and -5
  // becomes 0.
  s.param = param < 0 ? 0 : (param > 255 ? 255 : param);
  s.rule = SelectRule(mode, s.param, false);
  s.colour = F::kWide ? tinted_colour : (tinted_colour & 0xFFFFu);
  s.scale_param = ScaleRow(s.param);
  // The row is offset by 255 so that SolidPixel can index it with a signed channel difference.
  s.signed_param = SignedScaleRow(s.param) + 255;
  if (s.rule == RULE_INVERT_SOURCE) {
    // The invert mode is the alpha rule toward the inverted colour.
    s.colour ^= 0xFFFFFFu & (F::kWide ? 0xFFFFFFu : 0xFFFFu);
    s.rule = RULE_ALPHA;
  }
  s.term = 0;
  for (int c = 0; c < 3; ++c) {
    s.term |= static_cast<uint32_t>(s.scale_param[Channel<F>(s.colour, c)]) << F::kShift[c];
  }
  return s;
}

template uint32_t TintSolidColour<Pixel32>(uint32_t, uint32_t, bool);
template uint32_t TintSolidColour<Pixel16>(uint32_t, uint32_t, bool);
template SolidSetup MakeSolidSetup<Pixel32>(int, int, uint32_t);
template SolidSetup MakeSolidSetup<Pixel16>(int, int, uint32_t);

}  // namespace tervalo
