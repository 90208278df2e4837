// copy_rows.cpp -- the keyed copy and the doubling stretch over 32-byte vectors: one source serves the SSE2 build
// (two 16-byte halves) and the AVX2 one, chosen at run time.
#include "engine/softrender/copy_rows.h"

#include <cstring>

#include "engine/softrender/rect_rows.h"
#include "platform/kernel/row_loop_build.h"

namespace tervalo {
namespace {

typedef uint16_t Lanes16 __attribute__((vector_size(32)));
typedef uint32_t Lanes32 __attribute__((vector_size(32)));
typedef uint16_t Half16 __attribute__((vector_size(16)));
typedef uint32_t Half32 __attribute__((vector_size(16)));

template <class T>
struct Vectors;
template <>
struct Vectors<uint16_t> {
  using Full = Lanes16;
  using Half = Half16;
  [[gnu::always_inline]] static void Double(const Half& h, Full& out) {
    out = __builtin_shufflevector(h, h, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7);
  }
};
template <>
struct Vectors<uint32_t> {
  using Full = Lanes32;
  using Half = Half32;
  [[gnu::always_inline]] static void Double(const Half& h, Full& out) {
    out = __builtin_shufflevector(h, h, 0, 0, 1, 1, 2, 2, 3, 3);
  }
};

// Vectors pass by reference: by value they would need AVX's calling convention in the SSE2 build.
template <class V, class T>
[[gnu::always_inline]] inline void Load(const T* p, V& v) {
  std::memcpy(&v, p, sizeof v);
}

template <class V, class T>
[[gnu::always_inline]] inline void Store(T* p, const V& v) {
  std::memcpy(p, &v, sizeof v);
}

template <class T>
[[gnu::always_inline]] inline void KeyedRow(T* d, const T* s, int n, T key) {
  using V = typename Vectors<T>::Full;
  constexpr int kLanes = sizeof(V) / sizeof(T);
  if (n < kLanes) {
    for (int i = 0; i < n; ++i) d[i] = s[i] == key ? d[i] : s[i];
    return;
  }
  // The last block may overlap the one before it. It is worked out from the pixels as they were before any
  // store, so the overlapped pixels get the values the block before gave them.
  const V keys = V{} + key;
  V last_s, last_d;
  Load(s + n - kLanes, last_s);
  Load(d + n - kLanes, last_d);
  const V last = last_s == keys ? last_d : last_s;
  for (int i = 0; i < n - kLanes; i += kLanes) {
    V sv, dv;
    Load(s + i, sv);
    Load(d + i, dv);
    const V out = sv == keys ? dv : sv;
    Store(d + i, out);
  }
  Store(d + n - kLanes, last);
}

template <class T>
[[gnu::always_inline]] inline void DoubleRow(T* d, const T* s, int n, int first) {
  using V = typename Vectors<T>::Full;
  using H = typename Vectors<T>::Half;
  constexpr int kLanes = sizeof(V) / sizeof(T);
  int i = 0;
  if (first == 1 && n > 0) {
    d[i++] = *s++;
  }
  for (; i + kLanes <= n; i += kLanes, s += kLanes / 2) {
    H h;
    V v;
    Load(s, h);
    Vectors<T>::Double(h, v);
    Store(d + i, v);
  }
  for (int j = 0; i + j < n; ++j) d[i + j] = s[j >> 1];
}

template <class T>
[[gnu::always_inline]] inline void DoubleRect(TERVALO_RECT_PARAMS, int first, int64_t error_y, int64_t scale_y) {
  bool repeat = false;
  for (int row = 0;;) {
    if (repeat) {
      std::memcpy(dst, dst - dst_pitch, static_cast<size_t>(width) * sizeof(T));
    } else {
      DoubleRow(reinterpret_cast<T*>(dst), reinterpret_cast<const T*>(src), width, first);
    }
    if (++row == height) break;
    dst += dst_pitch;
    error_y -= 65536;
    repeat = error_y > 0;
    while (error_y <= 0) {
      error_y += scale_y;
      src += src_pitch;
    }
  }
}

}  // namespace

TERVALO_ROW_LOOP(CopyRectKeyed16, (TERVALO_RECT_PARAMS, uint16_t key), (TERVALO_RECT_ARGS, key),
                 EachRowOfRect<KeyedRow<uint16_t>>)
TERVALO_ROW_LOOP(CopyRectKeyed32, (TERVALO_RECT_PARAMS, uint32_t key), (TERVALO_RECT_ARGS, key),
                 EachRowOfRect<KeyedRow<uint32_t>>)
TERVALO_ROW_LOOP(DoubleRect16, (TERVALO_RECT_PARAMS, int first, int64_t error_y, int64_t scale_y),
                 (TERVALO_RECT_ARGS, first, error_y, scale_y), DoubleRect<uint16_t>)
TERVALO_ROW_LOOP(DoubleRect32, (TERVALO_RECT_PARAMS, int first, int64_t error_y, int64_t scale_y),
                 (TERVALO_RECT_ARGS, first, error_y, scale_y), DoubleRect<uint32_t>)

}  // namespace tervalo
