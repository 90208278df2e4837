// blend_rows.cpp -- the 32-bit row blends in 16-bit lanes: a channel's weighted sum never exceeds 255 * 256, so
// 16-bit multiplies hold it exactly (SSE2 has those, not 32-bit ones), and no pixel takes a branch.
#include "engine/softrender/blend_rows.h"

#include <cstring>

#include "engine/softrender/pixel_rules.h"
#include "engine/softrender/rect_rows.h"
#include "platform/kernel/row_loop_build.h"

// The 32-byte vectors pass between helpers by reference only: by value they would need AVX's calling convention
// in the SSE2 build.
namespace tervalo {

namespace {

// Eight pixels; the same bits seen as sixteen 16-bit lanes (blue and red, or green and the fourth byte).
typedef uint32_t Words8 __attribute__((vector_size(32)));
typedef uint16_t Lanes16 __attribute__((vector_size(32)));

[[gnu::always_inline]] inline void Load8(const uint32_t* p, Words8& v) { std::memcpy(&v, p, sizeof v); }
[[gnu::always_inline]] inline void Store8(uint32_t* p, const Words8& v) { std::memcpy(p, &v, sizeof v); }

// Each byte of s and d: (s * w + d * (256 - w)) >> 8, the weights given per 16-bit lane for the blue/red
// bytes (w_br) and for the green/fourth bytes (w_g4).
[[gnu::always_inline]] inline void Mix8(const Words8& s, const Words8& d, const Words8& w_br, const Words8& w_g4,
                                        Words8& out) {
  const Words8 low_bytes = Words8{} + 0x00FF00FFu;
  Lanes16 wb = reinterpret_cast<Lanes16>(w_br), wg = reinterpret_cast<Lanes16>(w_g4);
  Lanes16 br = (reinterpret_cast<Lanes16>(s & low_bytes) * wb +
                reinterpret_cast<Lanes16>(d & low_bytes) * (Lanes16{} + 256 - wb)) >> 8;
  Lanes16 g4 = (reinterpret_cast<Lanes16>((s >> 8) & low_bytes) * wg +
                reinterpret_cast<Lanes16>((d >> 8) & low_bytes) * (Lanes16{} + 256 - wg)) >> 8;
  out = reinterpret_cast<Words8>(br) | reinterpret_cast<Words8>(g4) << 8;
}

[[gnu::always_inline]] inline uint32_t Mix1(uint32_t s, uint32_t d, uint32_t p) {
  uint32_t q = 256 - p;
  uint32_t rb = (((s & 0xFF00FFu) * p + (d & 0xFF00FFu) * q) >> 8) & 0xFF00FFu;
  uint32_t g = (((s & 0xFF00u) * p + (d & 0xFF00u) * q) >> 8) & 0xFF00u;
  return rb | g | (d & 0xFF000000u);
}

// The full-strength add over a row, keyed or not; the packed add is all 32-bit lane work, SSE2's own.
template <bool kKeyed>
[[gnu::always_inline]] inline void AddRow(uint32_t* d, const uint32_t* s, int n, uint32_t key) {
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    Words8 sv, dv;
    Load8(s + i, sv);
    Load8(d + i, dv);
    const Words8 colour = sv & 0xFFFFFFu;
    Words8 sum = dv;
    PackedAddInto32(sum, colour);
    if constexpr (kKeyed) sum = sv == key ? dv : sum;
    Store8(d + i, sum);
  }
  for (; i < n; ++i) {
    if (!kKeyed || s[i] != key) d[i] = PackedAdd32(d[i], s[i] & 0xFFFFFFu);
  }
}

[[gnu::always_inline]] inline void AddRowFull(uint32_t* d, const uint32_t* s, int n) { AddRow<false>(d, s, n, 0); }

[[gnu::always_inline]] inline void AddRowFullKeyed(uint32_t* d, const uint32_t* s, int n, uint32_t key) {
  AddRow<true>(d, s, n, key);
}

[[gnu::always_inline]] inline void BlendRowConstant(uint32_t* d, const uint32_t* s, int n, uint8_t p) {
  // Blue and red weigh p, green p, and the fourth byte 0: it stays d's.
  const Words8 w_br = Words8{} + (p * 0x10001u), w_g4 = Words8{} + p;
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    Words8 sv, dv, out;
    Load8(s + i, sv);
    Load8(d + i, dv);
    Mix8(sv, dv, w_br, w_g4, out);
    Store8(d + i, out);
  }
  for (; i < n; ++i) d[i] = Mix1(s[i], d[i], p);
}

[[gnu::always_inline]] inline void BlendRowPerPixel(uint32_t* d, const uint32_t* s, int n) {
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    Words8 sv, dv, mixed;
    Load8(s + i, sv);
    Load8(d + i, dv);
    const Words8 a = sv >> 24;
    Mix8(sv, dv, a | a << 16, a, mixed);
    Store8(d + i, a == 255 ? sv : (a == 0 ? dv : mixed));
  }
  for (; i < n; ++i) {
    uint32_t a = s[i] >> 24;
    d[i] = a == 255 ? s[i] : (a == 0 ? d[i] : Mix1(s[i], d[i], a));
  }
}

}  // namespace

TERVALO_ROW_LOOP(AddRectFull32, (TERVALO_RECT_PARAMS), (TERVALO_RECT_ARGS), EachRowOfRect<AddRowFull>)
TERVALO_ROW_LOOP(AddRectFullKeyed32, (TERVALO_RECT_PARAMS, uint32_t key), (TERVALO_RECT_ARGS, key),
                 EachRowOfRect<AddRowFullKeyed>)
TERVALO_ROW_LOOP(BlendRectConstant32, (TERVALO_RECT_PARAMS, uint8_t p), (TERVALO_RECT_ARGS, p),
                 EachRowOfRect<BlendRowConstant>)
TERVALO_ROW_LOOP(BlendRectPerPixel32, (TERVALO_RECT_PARAMS), (TERVALO_RECT_ARGS), EachRowOfRect<BlendRowPerPixel>)

}  // namespace tervalo
