// paste.cpp -- the whole-image paste: clipping, loop selection, per-pixel and run-length loops.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/softrender/blend_rows.h"
#include "engine/softrender/copy_rows.h"
#include "engine/softrender/dispatch.h"
#include "engine/softrender/soft_target.h"
#include "engine/softrender/softrender.h"

namespace tervalo {
namespace {

// The clipped paste area: dst and src already point at its first pixel, the pitches are in bytes
// and may differ, and width and height are counted in pixels.
struct PasteWalk {
  uint8_t* dst;
  int dst_pitch;
  const uint8_t* src;
  int src_pitch;
  const uint8_t* graph;  // null without a blend graph
  int graph_pitch;
  int width;
  int height;
  // The whole-rectangle keyed copy and the full-strength add are used only when this is true.
  bool apart;  // source and destination pixels share no memory
};

// Whether the rows a paste reads and the rows it writes lie in separate memory (they share a body when an image
// is pasted onto itself); the whole-row loops need that.
bool RowsApart(const PasteWalk& w, int bytes_per_pixel) {
  // One byte past the last pixel of the last row: with height 3, pitch 640 and width 100 at 4
  // bytes, this is p + 1280 + 400 = p + 1680. The two byte ranges are apart when one ends at or
  // before the other begins.
  auto end = [&](const uint8_t* p, int pitch) {
    return p + static_cast<ptrdiff_t>(w.height - 1) * pitch + static_cast<ptrdiff_t>(w.width) * bytes_per_pixel;
  };
  return end(w.dst, w.dst_pitch) <= w.src || end(w.src, w.src_pitch) <= w.dst;
}

// Colour-key copy of one row: written as a select so the compiler can vectorise it.
template <class T>
void CopyRowKeyed(T* d, const T* s, int n, T key) {
  for (int i = 0; i < n; ++i) {
    T v = s[i];
    d[i] = v == key ? d[i] : v;
  }
}

// Tries three things in order: one block move for a plain copy without gaps, then the 32-bit
// whole-rectangle loops, then the per-row loop.
template <class F, class S, int kRule, bool kTint, bool kGraph, bool kTrans>
void PasteRows(const BlendSetup& setup, const SourceContext& context, const PasteWalk& walk) {
  using T = typename F::T;
  // Local copies: the settings' words could otherwise alias the destination words, which defeats vectorising.
  const BlendSetup b = setup;
  const SourceContext sc = context;
  const PasteWalk w = walk;
  const int width = w.width;
  using Raw = typename S::Raw;
  uint8_t* dst = w.dst;
  const uint8_t* src = w.src;
  const uint8_t* graph = w.graph;
  // True only when there is no rule, tint, graph or key, and the source needs no alpha or palette:
  // a raw byte copy.
  constexpr bool kWholeCopy = kRule == RULE_NONE && !kTint && !kGraph && !kTrans && !S::kAlpha && !S::kPalette;
  size_t row_bytes = static_cast<size_t>(w.width) * sizeof(T);
  // The rows are contiguous only when both pitches equal the row's bytes; for example, 320 pixels
  // at 16 bits give 640. memmove allows an image pasted onto itself.
  if (kWholeCopy && w.dst_pitch == w.src_pitch && static_cast<size_t>(w.dst_pitch) == row_bytes) {
    std::memmove(dst, src, row_bytes * static_cast<size_t>(w.height));  // rows without gaps: one block
    return;
  }
  // The 32-bit blends with loops of their own take the whole rectangle, which makes their build's choice once.
  constexpr bool kOwnLoop = F::kWide && !kTint && !kGraph;
  // A constant-strength blend of an opaque, unkeyed direct source.
  if constexpr (kOwnLoop && kRule == RULE_ALPHA && !kTrans && !S::kAlpha && !S::kPalette) {
    BlendRectConstant32(dst, w.dst_pitch, src, w.src_pitch, width, w.height, b.param8);
    return;
  } else if constexpr (kOwnLoop && kRule == RULE_NONE && kTrans && S::kAlpha) {
    BlendRectPerPixel32(dst, w.dst_pitch, src, w.src_pitch, width, w.height);
    return;
  } else if constexpr (kOwnLoop && kRule == RULE_ADD_FULL && !S::kAlpha && !S::kPalette) {
    // When the rows share memory, this falls through to the per-row loop below, which works one
    // pixel at a time.
    if (w.apart) {
      if constexpr (kTrans) {
        AddRectFullKeyed32(dst, w.dst_pitch, src, w.src_pitch, width, w.height, sc.key);
      } else {
        AddRectFull32(dst, w.dst_pitch, src, w.src_pitch, width, w.height);
      }
      return;
    }
  }
  for (int row = 0; row < w.height; ++row) {
    T* d = reinterpret_cast<T*>(dst);
    const Raw* s = reinterpret_cast<const Raw*>(src);
    constexpr bool kPlainCopy = kRule == RULE_NONE && !kTint && !kGraph && !S::kAlpha && !S::kPalette;
    if constexpr (kPlainCopy && !kTrans) {
      if (width <= 64) {
        for (int i = 0; i < width; ++i) d[i] = s[i];  // short sprite rows: cheaper than a library call
      } else {
        // memmove, not memcpy, because a self-paste may overlap.
        std::memmove(d, s, static_cast<size_t>(width) * sizeof(T));
      }
    } else if constexpr (kPlainCopy) {
      // Reached even when source and destination share memory, because the whole-rectangle keyed
      // path in PasteMemImg requires them to be apart.
      CopyRowKeyed<T>(d, s, w.width, static_cast<T>(sc.key));
    } else if constexpr (kRule == RULE_COPY_WHOLE) {
      // Each raw alpha-source word is stored whole, alpha included, without any weighting.
      for (int i = 0; i < width; ++i) d[i] = static_cast<T>(s[i]);
    } else {
      for (int i = 0; i < width; ++i) {
        if constexpr (S::kAlpha && kTrans) {
          // Clear and opaque pixels dominate: skip the store of the clear ones.
          if (S::Alpha(s[i]) == 0 && kRule != RULE_COPY_WHOLE) continue;
        }
        // The blend-graph byte for this pixel is passed only when a graph is in use; otherwise 0.
        d[i] = BlendedValue<F, S, kRule, kTint, kGraph, kTrans, FAMILY_PASTE>(b, sc, d[i], s[i], kGraph ? graph[i] : 0);
      }
    }
    // The graph pointer moves only when a graph exists, since it is null otherwise.
    dst += w.dst_pitch;
    src += w.src_pitch;
    if constexpr (kGraph) graph += w.graph_pitch;
  }
}

// Run-length path: the source's transparency runs say which pixels to skip, weight or draw whole.
template <class F, class S, int kRule, bool kTint, bool kGraph>
void PasteRuns(const BlendSetup& b, const SourceContext& sc, const PasteWalk& w, const uint8_t* runs) {
  using T = typename F::T;
  using Raw = typename S::Raw;
  uint8_t* dst = w.dst;
  const uint8_t* src = w.src;
  const uint8_t* graph = w.graph;
  // The run pointer is never reset between rows: the table is one sequence over the whole image.
  // Each byte holds a kind in its top two bits and a count in its low six, so 1 to 64 pixels; a
  // low value of 5 means 6 pixels.
  for (int row = 0; row < w.height; ++row) {
    T* d = reinterpret_cast<T*>(dst);
    const Raw* s = reinterpret_cast<const Raw*>(src);
    int x = 0;
    for (;;) {
      uint8_t run = *runs++;
      int kind = run & 0xC0;
      if (kind == RUN_END_OF_LINE) break;
      int count = (run & 63) + 1;
      if (count > w.width - x) count = w.width - x;  // a table that overruns its row must not overrun memory
      // Clear runs only advance x; their pixels are not touched.
      if (kind != RUN_KIND_CLEAR) {
        for (int i = x; i < x + count; ++i) {
          int f = kGraph ? b.graph_factor[graph[i]] : 0;
          if constexpr (S::kAlpha) {
            uint32_t colour = S::Colour(s[i], nullptr);
            // Opaque runs combine without an alpha weight, while the other runs use each pixel's
            // own alpha.
            if (kind == RUN_KIND_OPAQUE) {
              d[i] = Combine<F, kRule, kTint, kGraph, false>(b, d[i], colour, f, 0);
            } else {
              d[i] = Combine<F, kRule, kTint, kGraph, true>(b, d[i], colour, f, S::Alpha(s[i]));
            }
          } else {
            // Non-alpha sources get their colour through the palette, which is null for direct
            // sources.
            d[i] = Combine<F, kRule, kTint, kGraph, false>(b, d[i], S::Colour(s[i], sc.palette), f, 0);
          }
        }
      }
      x += count;
    }
    dst += w.dst_pitch;
    src += w.src_pitch;
    if constexpr (kGraph) graph += w.graph_pitch;
  }
}

// Makes the rule a compile-time constant. Three rules exist only here: AVERAGE, MIX64 for 16-bit
// targets only, and COPY_WHOLE for alpha sources only. Any other combination draws nothing.
template <class F, class S>
void PasteWithSource(const BlendSetup& b, const SourceContext& sc, const PasteWalk& w, bool transparent,
                     const uint8_t* runs) {
  bool tinted = !b.tint_white;
  bool graph = w.graph != nullptr;
  auto draw = [&](auto kr) {
    constexpr int kRule = decltype(kr)::value;
    WithVariant(tinted, graph, transparent, [&](auto kt, auto kg, auto ktr) {
      // A run table is used whenever one is given; the transparency flag is then unused, because
      // the runs already say which pixels are clear.
      if (runs != nullptr) {
        PasteRuns<F, S, kRule, kt.value, kg.value>(b, sc, w, runs);
      } else {
        PasteRows<F, S, kRule, kt.value, kg.value, ktr.value>(b, sc, w);
      }
    });
  };
  switch (b.rule) {
    case RULE_AVERAGE: draw(RuleConstant<RULE_AVERAGE>{}); break;
    case RULE_MIX64:
      if constexpr (!F::kWide) draw(RuleConstant<RULE_MIX64>{});
      break;
    case RULE_COPY_WHOLE:
      if constexpr (S::kAlpha) draw(RuleConstant<RULE_COPY_WHOLE>{});
      break;
    default: WithRule(b.rule, draw); break;
  }
}

template <class F, class SDirect, class SAlpha, class SPalette>
void PasteFormat(const BlendSetup& b, const SourceContext& sc, const PasteWalk& w, bool transparent,
                 const uint8_t* runs, const MemImgBody* source_body) {
  // The palette flag is checked before the alpha flag, the same order PasteMemImg uses to work out
  // alpha.
  if (source_body->palette_flag == 1) {
    PasteWithSource<F, SPalette>(b, sc, w, transparent, runs);
  } else if (source_body->alpha_flag == 1) {
    PasteWithSource<F, SAlpha>(b, sc, w, transparent, runs);
  } else {
    PasteWithSource<F, SDirect>(b, sc, w, transparent, runs);
  }
}

}  // namespace

// In order: validate, clip, pick the rule, choose run or row loops, take the keyed fast path,
// prepare the setup, then dispatch by format.
void PasteMemImg(MEMIMG* destination, const MEMIMG* source, int x, int y, int transparent_flag,
                 const MEMIMG* blend_graph) {
  if (source == nullptr || source->body == nullptr || !IsDrawableMemImg(destination)) return;
  const MemImgBody* sb = source->body;
  const MemImgBody* db = destination->body;
  // There is no format conversion: a source whose format differs from the destination's is not
  // drawn.
  if (sb->format != db->format) return;
  if (sb->format != MEMIMG_FORMAT_RGB565 && sb->format != MEMIMG_FORMAT_XRGB8888) return;

  // Edges in 64 bits, so a position near the int limits cannot wrap around into the draw area.
  auto edge = [](int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  // With x = INT32_MAX - 10 and a width of 100, the 64-bit sum is clamped to INT32_MAX instead of
  // wrapping to a negative edge.
  RECT r{x, y, edge(int64_t{x} + source->width), edge(int64_t{y} + source->height)};
  RECT bounds = DrawBoundsFor(destination);
  ClampRectToRect(&r, &bounds);
  int w = r.right - r.left;
  int h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return;
  // The offset of the clipped top-left inside the source: with x = -5 and a draw area starting at
  // 0, r.left is 0 and sx is 5.
  int sx = r.left - x;
  int sy = r.top - y;

  bool palette = sb->palette_flag == 1;
  bool alpha = !palette && sb->alpha_flag == 1;
  // A palette source without a palette is not drawn.
  if (palette && sb->palette == nullptr) return;
  // The graph must cover every source position the clipped area reads.
  if (blend_graph != nullptr && !BlendGraphCovers(blend_graph, sx + w, sy + h)) return;

  int rule = SelectRule(g_SoftRenderSettings.blend_mode, g_SoftRenderSettings.blend_param, false);
  if (rule == RULE_SKIP) return;

  const uint8_t* runs = nullptr;
  // Runs describe whole rows from their first pixel, so they are used only when the whole source
  // is drawn unclipped and its size matches its body's size.
  if (transparent_flag == 1 && sb->run_table_valid == 1 && sb->run_table_memory != nullptr &&
      w == source->width && h == source->height && source->width == sb->width && source->height == sb->height) {
    runs = sb->run_table_memory;
  }
  bool wide = sb->format == MEMIMG_FORMAT_XRGB8888;
  bool tint_white = (g_SoftRenderSettings.draw_tint & 0xFFFFFFu) == DRAW_TINT_WHITE;
  bool plain = blend_graph == nullptr && tint_white && !alpha;

  int sbpp = MemImgBytesPerPixel(source);
  int dbpp = MemImgBytesPerPixel(destination);
  PasteWalk walk;
  walk.dst = destination->pixels + static_cast<ptrdiff_t>(r.top) * db->pitch + static_cast<ptrdiff_t>(r.left) * dbpp;
  walk.dst_pitch = db->pitch;
  walk.src = source->pixels + static_cast<ptrdiff_t>(sy) * sb->pitch + static_cast<ptrdiff_t>(sx) * sbpp;
  walk.src_pitch = sb->pitch;
  walk.graph = nullptr;
  walk.graph_pitch = 0;
  if (blend_graph != nullptr) {
    walk.graph_pitch = blend_graph->body->pitch;
    walk.graph = blend_graph->pixels + static_cast<ptrdiff_t>(sy) * walk.graph_pitch + sx;
  }
  walk.width = w;
  walk.height = h;
  walk.apart = RowsApart(walk, sbpp);

  // The plain colour-key copy, the commonest sprite draw, goes straight to its whole-rectangle loop.
  if (rule == RULE_NONE && plain && !palette && transparent_flag != 0 && runs == nullptr && walk.apart) {
    // In 16-bit the key is the low half of the transparent value.
    if (wide) {
      CopyRectKeyed32(walk.dst, walk.dst_pitch, walk.src, walk.src_pitch, w, h, sb->transparent_color);
    } else {
      CopyRectKeyed16(walk.dst, walk.dst_pitch, walk.src, walk.src_pitch, w, h,
                      static_cast<uint16_t>(sb->transparent_color & 0xFFFFu));
    }
    return;
  }

  BlendSetup b = MakeBlendSetup(rule, g_SoftRenderSettings.blend_param, g_SoftRenderSettings.draw_tint);
  // With a parameter of 128 the blend becomes an even average. Other 16-bit blends use MIX64, with
  // mix_weight = param >> 2. 32-bit blends stay ALPHA, which PasteRows sends to
  // BlendRectConstant32 when there is no key.
  if (runs == nullptr && plain && rule == RULE_ALPHA) {
    if (b.param == 128) b.rule = RULE_AVERAGE;
    else if (!wide) b.rule = RULE_MIX64;
  }
  // An alpha source drawn without a key, graph or tint copies its words whole, alpha included.
  if (rule == RULE_NONE && alpha && transparent_flag == 0 && blend_graph == nullptr && b.tint_white) {
    b.rule = RULE_COPY_WHOLE;
  }
  // Runs after the rule choices above, so it refines their result.
  b.rule = RefineFullStrength(b.rule, b.param, blend_graph != nullptr, alpha);

  SourceContext sc;
  sc.palette = palette ? sb->palette : nullptr;
  // A 16-bit pixel is compared with the low half of the transparent value.
  sc.key = (!palette && !wide) ? (sb->transparent_color & 0xFFFFu) : sb->transparent_color;

  bool transparent = transparent_flag != 0;
  // The format picks the pixel type and the three source readers; the body's flags then pick one
  // of those readers.
  if (wide) {
    PasteFormat<Pixel32, SourceDirect32, SourceAlpha32, SourcePalette32>(b, sc, walk, transparent, runs, sb);
  } else {
    PasteFormat<Pixel16, SourceDirect16, SourceAlpha16, SourcePalette16>(b, sc, walk, transparent, runs, sb);
  }
}

}  // namespace tervalo
