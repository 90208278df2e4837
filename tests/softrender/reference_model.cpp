// reference_model.cpp -- the renderer's pixel rules as plain arithmetic: divisions, no tables, no packing tricks.
#include "softrender/reference_model.h"

#include <algorithm>

namespace tervalo::testing {
namespace {

// Rounds toward negative infinity. For -7 / 2, C++ gives -3; the remainder is nonzero and the
// signs differ, so the result is -4.
int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// C++ truncation toward zero, which differs from FloorDiv only for negative quotients. The 16-bit
// alpha rules use it.
int64_t TruncDiv(int64_t a, int64_t b) { return a / b; }

struct Channels {
  int v[3];  // blue, green, red
};

// The three channels sit from low bits to high; 16-bit pixels are 5:6:5.
const int kShift32[3] = {0, 8, 16};
const int kShift16[3] = {0, 5, 11};
const int kWidth16[3] = {5, 6, 5};

int Width(bool wide, int c) { return wide ? 8 : kWidth16[c]; }
// 31, 63 and 31 for 16-bit channels; 255 for 32-bit ones.
int Max(bool wide, int c) { return (1 << Width(wide, c)) - 1; }

// The fourth byte is dropped; callers that keep it OR it back in themselves.
Channels Split(bool wide, uint32_t p) {
  Channels ch;
  for (int c = 0; c < 3; ++c) {
    int shift = wide ? kShift32[c] : kShift16[c];
    ch.v[c] = static_cast<int>((p >> shift) & static_cast<uint32_t>(Max(wide, c)));
  }
  return ch;
}

// Nothing is masked, so channel values must already lie in 0..Max.
uint32_t Join(bool wide, const Channels& ch) {
  uint32_t p = 0;
  for (int c = 0; c < 3; ++c) p |= static_cast<uint32_t>(ch.v[c]) << (wide ? kShift32[c] : kShift16[c]);
  return p;
}

// Saturating add and subtract in the renderer's packed form, spelled out apart from the engine's copy: the low
// bit of green and red guards the carries, so these bits do not follow plain per-channel arithmetic.
uint32_t PackAdd(bool wide, uint32_t d, uint32_t t) {
  if (wide) {
    // Clearing the low bits of green and red makes each channel's carry land in the bit above it.
    // c − (c >> 8) turns each carry into an all-ones channel, and the OR brings back the cleared
    // bits. For example, 0xC0C0C0 + 0x808080 gives 0x1FFFFFF.
    uint32_t s = (d & 0xFEFEFF) + (t & 0xFEFEFF);
    uint32_t c = s & 0x1010100;
    return (c - (c >> 8)) | ((d | t) & 0x10100) | s;
  }
  // Same scheme in 5:6:5, where the carries move by 5 bits: a carry at bit 5 becomes 0x1F in blue.
  // The result is cut to 16 bits.
  uint32_t s = (d & 0xF7DF) + (t & 0xF7DF);
  uint32_t c = s & 0x8210820;
  return ((c - (c >> 5)) | ((d | t) & 0x820) | s) & 0xFFFF;
}

uint32_t PackSubtract(bool wide, uint32_t d, uint32_t t) {
  if (wide) {
    // Borrow bits are set above each channel of d. A channel that underflows loses its bit, and
    // the mask from c − (c >> 8) zeroes it. The set borrow bits stay as the low bits of green and
    // red, so 0 − 0 gives 0x010100.
    uint32_t x = (d | 0x1010100) - (t & 0xFEFEFEFF);
    uint32_t c = x & 0x1010100;
    return (c - (c >> 8)) & x;
  }
  uint32_t x = (d | 0x8210820) - (t & 0xF7DF);
  uint32_t c = x & 0x8210820;
  return (c - (c >> 5)) & x & 0xFFFF;
}

// Any other mode, including negative ones, returns the destination unchanged.
bool Drawn(int mode) { return mode == 0 || mode == 1 || mode == 2 || mode == 3 || mode == 4 || mode == 10 || mode == 11; }

// c = 0 reads blue, the lowest byte of 0x00RRGGBB.
int TintByte(uint32_t tint, int c) { return static_cast<int>((tint >> (8 * c)) & 0xFF); }

}  // namespace

// Order of work: drop modes that draw nothing, then apply the skip tests and choose the source
// colour. Next come the whole-paste shortcuts, the graph and alpha factors, and the per-channel
// arithmetic. Add and subtract are packed last.
uint32_t RefBlitPixel(RefFamily family, const RefSettings& s, const RefSource& src, const RefPixelIn& in,
                      uint32_t dest) {
  const bool wide = src.wide;
  int mode = s.mode;
  const int n = s.param;
  if (!Drawn(mode)) return dest;
  // Alpha at 255 is handled as a plain copy.
  if (mode == 1 && n == 255) mode = 0;
  bool palette_subtract = family == RefFamily::kTriangle && src.palette && mode == 3;
  // A zero parameter leaves the pixel for alpha, add and subtract. The one exception is subtract
  // from a palette source in the triangle family.
  if ((mode == 1 || mode == 2 || mode == 3) && n == 0 && !palette_subtract) return dest;

  // The source colour, the alpha factor and the skip tests.
  uint32_t colour;
  bool alpha_factor = false;
  int a = 0;
  bool use_test = in.transparent;
  if (family == RefFamily::kRunLength) {
    use_test = false;  // runs replace the per-pixel tests; clear runs never reach here
  }
  if (src.palette) {
    // The key is compared with the raw index. Only the low byte then picks the palette entry.
    if (use_test && in.raw == src.key) return dest;
    colour = src.palette_rgb[in.raw & 0xFF];
  } else if (src.alpha) {
    // In the 16-bit word, alpha sits in bits 16..23, so the top byte is ignored.
    a = wide ? static_cast<int>(in.raw >> 24) : static_cast<int>((in.raw >> 16) & 0xFF);
    colour = wide ? in.raw : (in.raw & 0xFFFF);
    if (family == RefFamily::kRunLength) {
      alpha_factor = in.run_kind == 2;
    } else if (in.transparent) {
      // With the flag, alpha 0 is skipped (except triangle multiply), and alpha 255 applies no
      // factor.
      if (a == 0 && !(family == RefFamily::kTriangle && mode == 4)) return dest;
      alpha_factor = a != 255;
    } else {
      // Without the flag, alpha is always a factor, even 0 or 255. Multiply by alpha 0 therefore
      // gives 0.
      alpha_factor = true;
    }
  } else {
    if (use_test && in.raw == src.key) return dest;
    colour = in.raw;
  }

  // Only the low 24 bits decide whether the tint is white.
  const bool white = (s.tint & 0xFFFFFF) == 0xFFFFFF;
  const bool plain = !in.has_graph && white && !src.alpha;
  // The destination's fourth byte is carried into results other than add and subtract.
  const uint32_t fourth = wide ? (dest & 0xFF000000u) : 0;

  // Whole-image paste only: the averaging, the six-bit mix and the whole copy of alpha sources.
  if (family == RefFamily::kPaste) {
    // Halving both pixels and masking off the bits that would cross channels. White over black
    // gives 0x7F in each channel, which is 127.
    if (mode == 1 && plain && n == 128) {
      uint32_t mask = wide ? 0x7F7F7F : 0x7BEF;
      return ((colour >> 1) & mask) + ((dest >> 1) & mask);
    }
    // The parameter becomes a six-bit weight: 100 gives m = 25, so green is 63 × 25 / 63 = 25 and
    // red is 775 / 63 = 12.
    if (mode == 1 && plain && !wide) {
      int m = n / 4;
      Channels sc = Split(wide, colour), dc = Split(wide, dest), out;
      for (int c = 0; c < 3; ++c) out.v[c] = (sc.v[c] * m + dc.v[c] * (63 - m)) / 63;
      return Join(wide, out);
    }
    if (mode == 0 && src.alpha && !in.transparent && !in.has_graph && white) return colour;
  }

  // Factors: the blend-graph factor and the alpha, each read as factor / 256.
  int64_t p = 1;
  int k = 0;
  if (in.has_graph) { p *= in.graph_factor; ++k; }
  if (alpha_factor) { p *= a; ++k; }
  int64_t scale_k = int64_t{1} << (8 * k);

  if (mode == 0 && k == 0 && white) return colour;

  Channels sc = Split(wide, colour), dc = Split(wide, dest), out{};
  for (int c = 0; c < 3; ++c) {
    int sv = sc.v[c];
    if (mode == 10) sv = Max(wide, c) - sv;
    // Tint scales by t / 255 rounded down: 255 × 254 / 255 = 254, and 16-bit green gives 63 × 254
    // / 255 = 62.
    if (!white) sv = static_cast<int>(FloorDiv(int64_t{sv} * TintByte(s.tint, c), 255));
    int d = dc.v[c];
    switch (mode) {
      case 0:
        out.v[c] = k == 0 ? sv : static_cast<int>(d + FloorDiv(p * (sv - d), scale_k));
        break;
      case 1: case 10: case 11: {
        int target = sv;
        if (mode == 11) target = static_cast<int>(FloorDiv(int64_t{sv} * d, int64_t{1} << Width(wide, c)));
        if (!wide && k == 0) {
          // The 16-bit mix without factors truncates and divides by 255. The other cases floor and
          // divide by 256 times the factor scale.
          out.v[c] = static_cast<int>(d + TruncDiv(int64_t{n} * (target - d), 255));
        } else {
          out.v[c] = static_cast<int>(d + FloorDiv(p * n * (target - d), scale_k * 256));
        }
        break;
      }
      case 2: case 3: {
        if (wide) {
          out.v[c] = static_cast<int>(k == 0 ? FloorDiv(int64_t{sv} * n, 255) : FloorDiv(sv * p * n, scale_k * 256));
        } else {
          int64_t u = k == 0 ? sv : FloorDiv(sv * p, scale_k);
          out.v[c] = static_cast<int>(FloorDiv(u * n, 255));
        }
        break;
      }
      case 4:
        // The parameter plays no part: 255 × 9 / 256 = 8.96 floors to 8.
        out.v[c] = static_cast<int>(FloorDiv(p * sv * d, scale_k << Width(wide, c)));
        break;
    }
  }
  uint32_t t = Join(wide, out);
  if (mode == 2) return PackAdd(wide, dest, t);
  if (mode == 3) return PackSubtract(wide, dest, t);
  return t | fourth;
}

// Same rules for a solid colour. There are no skip tests and no factors, and each mode has its own
// rounding.
uint32_t RefSolidPixel(bool wide, const RefSettings& s, uint32_t colour, bool triangle, uint32_t dest) {
  int mode = s.mode;
  const int n = s.param;
  if (!Drawn(mode)) return dest;
  if (mode == 1 && n == 255) mode = 0;
  if ((mode == 1 || mode == 2 || mode == 3) && n == 0) return dest;
  if (!wide) colour &= 0xFFFF;
  const bool white = (s.tint & 0xFFFFFF) == 0xFFFFFF;
  Channels cc = Split(wide, colour);
  if (triangle || !white) {
    for (int c = 0; c < 3; ++c) {
      int t = TintByte(s.tint, c);
      // Triangles divide by 255, while fills and lines shift by 8: tint 254 on 255 gives 254
      // against 253.
      cc.v[c] = triangle ? cc.v[c] * t / 255 : (cc.v[c] * t) >> 8;
    }
    // The colour's own fourth byte is kept, so a copy (mode 0) writes it.
    colour = Join(wide, cc) | (wide ? (colour & 0xFF000000u) : 0);
  }
  if (mode == 0) return colour;
  const uint32_t fourth = wide ? (dest & 0xFF000000u) : 0;
  Channels dc = Split(wide, dest), out{};
  for (int c = 0; c < 3; ++c) {
    int cv = cc.v[c];
    int d = dc.v[c];
    if (mode == 10) cv = Max(wide, c) - cv;
    switch (mode) {
      case 1: case 10: case 11: {
        int target = mode == 11 ? (d * cv) >> Width(wide, c) : cv;
        // Wide channels floor (d × 256 + (target − d) × n) / 256. 16-bit channels truncate the
        // change over 255.
        out.v[c] = wide ? static_cast<int>(FloorDiv(int64_t{d} * 256 + int64_t{target - d} * n, 256))
                        : static_cast<int>(d + TruncDiv(int64_t{target - d} * n, 255));
        break;
      }
      case 2: case 3:
        out.v[c] = cv * n / 255;
        break;
      case 4:
        out.v[c] = (d * cv) >> Width(wide, c);
        break;
    }
  }
  uint32_t t = Join(wide, out);
  if (mode == 2) return PackAdd(wide, dest, t);
  if (mode == 3) return PackSubtract(wide, dest, t);
  return t | fourth;
}

// The step is 16.16 fixed point. Stretching one source pixel over 2: the scale is 131072, and j =
// 1 gives column 0. Mirroring counts from the far edge.
int RefStretchIndex(int j, int side, int source_side, bool mirrored) {
  int64_t scale = (int64_t{side} * 65536) / source_side;
  int column = static_cast<int>((int64_t{j} * 65536) / scale);
  return mirrored ? source_side - 1 - column : column;
}

// With parameter 128 and range 255: r1 = 256 and a = 128 × 512 / 256 = 256, so f = value. That is
// why the table built from those values is an identity. Results are clamped to 0..255.
int RefGraphFactor(int parameter, int range, int value) {
  int r1 = range + 1;
  int a = (parameter * (65536 / r1 + 256)) / 256;
  int f = value * 256 / r1 + 256 - a;
  return std::clamp(f, 0, 255);
}

}  // namespace tervalo::testing
