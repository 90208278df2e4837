// paste_stretched.cpp -- the stretched paste: 16.16 scales and error terms that make clipped draws exact.
#include <algorithm>
#include <cstring>

#include "engine/softrender/copy_rows.h"
#include "engine/softrender/dispatch.h"
#include "engine/softrender/soft_target.h"
#include "engine/softrender/softrender.h"

namespace tervalo {
namespace {

// Sides at or beyond this break the 16.16 arithmetic the stepping is defined by.
constexpr int kStretchSideLimit = 32768;

struct StretchAxis {
  int64_t scale;   // destination pixels per source pixel, 16.16
  int64_t error;   // start value of the error term
  int start;       // first source column or row
  int step;        // +1, or -1 when mirrored
};

struct StretchWalk {
  uint8_t* dst;
  int dst_pitch;
  const uint8_t* src;  // source pixels of the view's top-left
  int src_pitch;
  const uint8_t* graph;
  int graph_pitch;
  int width;
  int height;
  StretchAxis x;
  StretchAxis y;
  bool apart;  // the source pixels and the written rows share no memory
};

// A plain copy twice as wide as its source, not mirrored: each source pixel shown twice, in whole vectors.
bool DoublesColumns(const StretchWalk& w) { return w.apart && w.x.scale == 2 * 65536 && w.x.step == 1; }

// One destination row from one source row, stepping the columns by the horizontal error term.
template <class F, class S, int kRule, bool kTint, bool kGraph, bool kTrans>
void StretchRow(const BlendSetup& b, const SourceContext& sc, const StretchWalk& w, typename F::T* d,
                const typename S::Raw* s, const uint8_t* g) {
  int col = w.x.start;
  int64_t error_x = w.x.error;
  for (int i = 0;;) {
    ApplyPixel<F, S, kRule, kTint, kGraph, kTrans, FAMILY_STRETCH>(b, sc, d + i, s[col], kGraph ? g[col] : 0);
    if (++i == w.width) break;
    error_x -= 65536;
    while (error_x <= 0) {
      error_x += w.x.scale;
      col += w.x.step;
    }
  }
}

template <class F, class S, int kRule, bool kTint, bool kGraph, bool kTrans>
void StretchRows(const BlendSetup& b, const SourceContext& sc, const StretchWalk& w) {
  using T = typename F::T;
  using Raw = typename S::Raw;
  // A plain copy does not read the destination: a row showing the same source row as the one above is a copy.
  constexpr bool kPlainCopy = kRule == RULE_NONE && !kTint && !kGraph && !kTrans && !S::kAlpha;
  if constexpr (kPlainCopy && !S::kPalette) {
    if (DoublesColumns(w)) {
      // The error term counts the destination pixels the first column still covers, in 65536ths.
      int first = static_cast<int>(w.x.error / 65536);
      const uint8_t* src = w.src + static_cast<ptrdiff_t>(w.y.start) * w.src_pitch +
                           static_cast<ptrdiff_t>(w.x.start) * static_cast<ptrdiff_t>(sizeof(Raw));
      int src_pitch = w.src_pitch * w.y.step;
      if constexpr (F::kWide) {
        DoubleRect32(w.dst, w.dst_pitch, src, src_pitch, w.width, w.height, first, w.y.error, w.y.scale);
      } else {
        DoubleRect16(w.dst, w.dst_pitch, src, src_pitch, w.width, w.height, first, w.y.error, w.y.scale);
      }
      return;
    }
  }
  uint8_t* dst = w.dst;
  int src_row = w.y.start;
  int64_t error_y = w.y.error;
  int previous_row = -1;
  for (int row = 0;;) {
    if (kPlainCopy && src_row == previous_row) {
      std::memcpy(dst, dst - w.dst_pitch, static_cast<size_t>(w.width) * sizeof(T));
    } else {
      const Raw* s = reinterpret_cast<const Raw*>(w.src + static_cast<ptrdiff_t>(src_row) * w.src_pitch);
      const uint8_t* g = kGraph ? w.graph + static_cast<ptrdiff_t>(src_row) * w.graph_pitch : nullptr;
      StretchRow<F, S, kRule, kTint, kGraph, kTrans>(b, sc, w, reinterpret_cast<T*>(dst), s, g);
      previous_row = src_row;
    }
    if (++row == w.height) break;
    dst += w.dst_pitch;
    error_y -= 65536;
    while (error_y <= 0) {
      error_y += w.y.scale;
      src_row += w.y.step;
    }
  }
}

template <class F, class S>
void StretchWithSource(const BlendSetup& b, const SourceContext& sc, const StretchWalk& w, bool transparent) {
  WithRule(b.rule, [&](auto kr) {
    constexpr int kRule = decltype(kr)::value;
    WithVariant(!b.tint_white, w.graph != nullptr, transparent, [&](auto kt, auto kg, auto ktr) {
      StretchRows<F, S, kRule, kt.value, kg.value, ktr.value>(b, sc, w);
    });
  });
}

template <class F, class SDirect, class SAlpha, class SPalette>
void StretchFormat(const BlendSetup& b, const SourceContext& sc, const StretchWalk& w, bool transparent,
                   const MemImgBody* source_body) {
  if (source_body->palette_flag == 1) {
    StretchWithSource<F, SPalette>(b, sc, w, transparent);
  } else if (source_body->alpha_flag == 1) {
    StretchWithSource<F, SAlpha>(b, sc, w, transparent);
  } else {
    StretchWithSource<F, SDirect>(b, sc, w, transparent);
  }
}

// Start of one axis: the source pixel and error term of the first drawn destination pixel.
StretchAxis MakeAxis(int side, int source_side, int clip_offset, bool mirrored) {
  StretchAxis a;
  a.scale = (static_cast<int64_t>(side) * 65536) / source_side;
  int64_t offset = static_cast<int64_t>(clip_offset) * 65536;
  int skip = static_cast<int>(offset / a.scale);
  a.error = a.scale - offset % a.scale;
  a.start = mirrored ? source_side - 1 - skip : skip;
  a.step = mirrored ? -1 : 1;
  return a;
}

}  // namespace

void PasteStretchedMemImg(MEMIMG* destination, const MEMIMG* source, const RECT* rect, int transparent_flag,
                          const MEMIMG* blend_graph) {
  if (rect == nullptr || source == nullptr || source->body == nullptr) return;
  int left = std::min(rect->left, rect->right);
  int right = std::max(rect->left, rect->right);
  int top = std::min(rect->top, rect->bottom);
  int bottom = std::max(rect->top, rect->bottom);
  bool mirror_x = rect->right < rect->left;
  bool mirror_y = rect->bottom < rect->top;
  int64_t width = static_cast<int64_t>(right) - left;
  int64_t height = static_cast<int64_t>(bottom) - top;
  if (width == 0 || height == 0) return;
  if (width == source->width && height == source->height && !mirror_x && !mirror_y) {
    PasteMemImg(destination, source, left, top, transparent_flag, blend_graph);
    return;
  }
  if (!IsDrawableMemImg(destination)) return;
  const MemImgBody* sb = source->body;
  const MemImgBody* db = destination->body;
  if (sb->format != db->format) return;
  if (sb->format != MEMIMG_FORMAT_RGB565 && sb->format != MEMIMG_FORMAT_XRGB8888) return;
  // An empty source, or one far larger than the rectangle, has no scale to step by.
  if (source->width <= 0 || source->height <= 0) return;
  if (width >= kStretchSideLimit || height >= kStretchSideLimit) return;
  if (width * 65536 < source->width || height * 65536 < source->height) return;

  bool palette = sb->palette_flag == 1;
  if (palette && sb->palette == nullptr) return;
  if (blend_graph != nullptr && !BlendGraphCovers(blend_graph, source->width, source->height)) return;

  int rule = SelectRule(g_SoftRenderSettings.blend_mode, g_SoftRenderSettings.blend_param, false);
  if (rule == RULE_SKIP) return;

  RECT clipped{left, top, right, bottom};
  RECT bounds = DrawBoundsFor(destination);
  ClampRectToRect(&clipped, &bounds);
  if (clipped.right <= clipped.left || clipped.bottom <= clipped.top) return;

  StretchWalk walk;
  walk.x = MakeAxis(static_cast<int>(width), source->width, clipped.left - left, mirror_x);
  walk.y = MakeAxis(static_cast<int>(height), source->height, clipped.top - top, mirror_y);
  int dbpp = MemImgBytesPerPixel(destination);
  walk.dst = destination->pixels + static_cast<ptrdiff_t>(clipped.top) * db->pitch +
             static_cast<ptrdiff_t>(clipped.left) * dbpp;
  walk.dst_pitch = db->pitch;
  walk.src = source->pixels;
  walk.src_pitch = sb->pitch;
  walk.graph = blend_graph != nullptr ? blend_graph->pixels : nullptr;
  walk.graph_pitch = blend_graph != nullptr ? blend_graph->body->pitch : 0;
  walk.width = clipped.right - clipped.left;
  walk.height = clipped.bottom - clipped.top;
  const uint8_t* source_end = source->pixels + static_cast<ptrdiff_t>(source->height - 1) * sb->pitch +
                              static_cast<ptrdiff_t>(source->width) * MemImgBytesPerPixel(source);
  const uint8_t* written_end = walk.dst + static_cast<ptrdiff_t>(walk.height - 1) * walk.dst_pitch +
                               static_cast<ptrdiff_t>(walk.width) * dbpp;
  walk.apart = written_end <= source->pixels || source_end <= walk.dst;

  BlendSetup b = MakeBlendSetup(rule, g_SoftRenderSettings.blend_param, g_SoftRenderSettings.draw_tint);
  b.rule = RefineFullStrength(rule, b.param, blend_graph != nullptr, !palette && sb->alpha_flag == 1);
  bool wide = sb->format == MEMIMG_FORMAT_XRGB8888;
  SourceContext sc;
  sc.palette = palette ? sb->palette : nullptr;
  sc.key = (!palette && !wide) ? (sb->transparent_color & 0xFFFFu) : sb->transparent_color;
  bool transparent = transparent_flag != 0;
  if (wide) {
    StretchFormat<Pixel32, SourceDirect32, SourceAlpha32, SourcePalette32>(b, sc, walk, transparent, sb);
  } else {
    StretchFormat<Pixel16, SourceDirect16, SourceAlpha16, SourcePalette16>(b, sc, walk, transparent, sb);
  }
}

}  // namespace tervalo
