// triangle.cpp -- the triangle rasteriser: 14.18 fixed-point edges, affine texture mapping, pixel loops.
#include <cstdint>
#include <utility>

#include "engine/core/text.h"
#include "engine/image/render_tables.h"
#include "engine/softrender/dispatch.h"
#include "engine/softrender/soft_target.h"
#include "engine/softrender/softrender.h"
#include "engine/softrender/solid_rules.h"

namespace tervalo {
namespace {

// Rasterises a triangle into an RGB565 or XRGB8888 image, either texture-mapped from a source of
// the same format or filled with one colour. RasterizeTriangleMemImg validates its inputs.
// SetUpTriangle converts the vertices to 14.18 fixed point and derives the left and right edge
// chains and the u/v gradients. WalkTriangle steps those edges row by row, clips each span to the
// draw area and hands it to a span functor: TexturedSpan samples and blends through ApplyPixel,
// and SolidSpan applies SolidPixel. The blend rule and the variant flags become template arguments
// once per triangle, giving one span instantiation per combination.
constexpr int kFraction = 18;
// This is half a pixel in 14.18. It is added to vertex x and y so that vertices sit at pixel
// centres; u and v do not get it.
constexpr int32_t kHalf = 1 << 17;
// 8191 << 18 = 2147221504 still fits in int32, which the narrowing of anchor_u and anchor_v
// depends on.
constexpr int kCoordinateLimit = 8191;

// The pixel of a 14.18 value: rounded toward minus infinity.
inline int PixelOf(int64_t p) { return static_cast<int>(p >> kFraction); }

// One straight stretch of an edge: its x at its first row (14.18), that row, how many rows it
// covers, and how much x changes per row.
struct Segment {
  int64_t start_x;
  int start_row;
  int rows;
  int32_t slope;
};

// Both y ends carry kHalf, so their difference is a whole number of pixels. For example, y 2 to 7
// gives 5 rows; x 0 to 10 then gives a slope of (10 << 18) / 5, which is 2 pixels per row. extra
// is added before the slope is taken, so the slope still ends at qx.
Segment MakeSegment(int64_t px, int64_t py, int64_t qx, int64_t qy, int64_t extra) {
  Segment s;
  s.start_x = px + extra;
  s.start_row = PixelOf(py);
  s.rows = PixelOf(qy - py);
  // A segment of zero rows gets a flat slope, which keeps the division from dividing by zero.
  s.slope = s.rows != 0 ? static_cast<int32_t>((qx - s.start_x) / s.rows) : 0;
  return s;
}

// What each drawn pixel of a textured triangle reads.
struct TexelWalk {
  const uint8_t* src;
  int src_pitch;
  int src_bpp;
  uint64_t u_limit;  // source width in 14.18
  uint64_t v_limit;
  const uint8_t* graph;
  int graph_pitch;
  // These are the per-pixel steps along x; the per-row steps exist only in TriangleSetup.
  int32_t dudx, dvdx;
};

// One span of a textured triangle.
template <class F, class S, int kRule, bool kTint, bool kGraph, bool kTrans>
struct TexturedSpan {
  const BlendSetup* b;
  const SourceContext* sc;
  const TexelWalk* t;
  // u and v are the 14.18 source coordinates at d[0] and advance by dudx and dvdx for each pixel.
  void operator()(typename F::T* d, int count, int32_t u, int32_t v) const {
    for (int i = 0; i < count; ++i) {
      uint32_t uu = static_cast<uint32_t>(u);
      uint32_t vv = static_cast<uint32_t>(v);
      // Comparing unsigned values also rejects negative coordinates. For example, u = -1 becomes
      // 0xFFFFFFFF, which is above any limit, so the pixel is skipped and the destination stays as
      // it was.
      if (uu < t->u_limit && vv < t->v_limit) {
        int tu = static_cast<int>(uu >> kFraction);
        int tv = static_cast<int>(vv >> kFraction);
        const uint8_t* texel = t->src + static_cast<ptrdiff_t>(tv) * t->src_pitch + tu * t->src_bpp;
        typename S::Raw raw = *reinterpret_cast<const typename S::Raw*>(texel);
        // The blend graph is read at the same source coordinates as the texel, one byte per pixel.
        int g = kGraph ? t->graph[static_cast<ptrdiff_t>(tv) * t->graph_pitch + tu] : 0;
        ApplyPixel<F, S, kRule, kTint, kGraph, kTrans, FAMILY_TRIANGLE>(*b, *sc, d + i, raw, g);
      }
      // Stepping is done in uint32 so that any wrap-around is well defined.
      u = static_cast<int32_t>(static_cast<uint32_t>(u) + static_cast<uint32_t>(t->dudx));
      v = static_cast<int32_t>(static_cast<uint32_t>(v) + static_cast<uint32_t>(t->dvdx));
    }
  }
};

template <class F, int kRule>
struct SolidSpan {
  const SolidSetup* s;
  void operator()(typename F::T* d, int count, int32_t, int32_t) const {
    for (int i = 0; i < count; ++i) d[i] = SolidPixel<F, kRule>(*s, d[i]);
  }
};

// Everything decided once per triangle: edges, gradients and the anchor of the texture coordinates.
struct TriangleSetup {
  // The left and right sides are each a chain of one or two segments, walked in order.
  Segment left[2];
  int left_count;
  Segment right[2];
  int right_count;
  int32_t dudx, dudy, dvdx, dvdy;
  int anchor_x, anchor_y;
  int32_t anchor_u, anchor_v;
};

// Walks the rows and hands each clipped span to the pixel loop.
template <class F, class Span>
void WalkTriangle(const TriangleSetup& t, const RECT& area, MEMIMG* destination, const Span& span) {
  using T = typename F::T;
  int pitch = destination->body->pitch;
  uint8_t* base = destination->pixels;
  int li = 0, ri = 0;
  // The walk starts on the top vertex's row, where the first segment of both chains begins.
  int y = t.left[0].start_row;
  int64_t xl_fixed = t.left[0].start_x;
  int64_t xr_fixed = t.right[0].start_x;
  int left_rows = t.left[0].rows;
  int right_rows = t.right[0].rows;
  for (;;) {
    if (y >= area.bottom) return;  // every later row is below the area too
    int xl = PixelOf(xl_fixed);
    int xr = PixelOf(xr_fixed);
    // The span includes xr, so xl = 3 and xr = 7 give 5 pixels. If area.left is 5, the clip
    // reduces this to 3 pixels starting at 5.
    int64_t count = static_cast<int64_t>(xr) - xl + 1;
    if (xl < area.left) {
      count -= static_cast<int64_t>(area.left) - xl;
      xl = area.left;
    }
    // Rows above area.top still step the edges but write nothing.
    if (y >= area.top && xl < area.right && count > 0) {
      if (count > area.right - xl) count = area.right - xl;
      // u and v are computed fresh from the anchor for each span rather than carried down the
      // edges. The unsigned arithmetic wraps like two's complement.
      uint32_t u = static_cast<uint32_t>(t.anchor_u) +
                   static_cast<uint32_t>(y - t.anchor_y) * static_cast<uint32_t>(t.dudy) +
                   static_cast<uint32_t>(xl - t.anchor_x) * static_cast<uint32_t>(t.dudx);
      uint32_t v = static_cast<uint32_t>(t.anchor_v) +
                   static_cast<uint32_t>(y - t.anchor_y) * static_cast<uint32_t>(t.dvdy) +
                   static_cast<uint32_t>(xl - t.anchor_x) * static_cast<uint32_t>(t.dvdx);
      T* d = reinterpret_cast<T*>(base + static_cast<ptrdiff_t>(y) * pitch) + xl;
      span(d, static_cast<int>(count), static_cast<int32_t>(u), static_cast<int32_t>(v));
    }
    xl_fixed += t.left[li].slope;
    xr_fixed += t.right[ri].slope;
    ++y;
    --left_rows;
    --right_rows;
    // When the left segment ends, the walk moves to the next one and restarts y at its first row.
    // The walk ends when the left chain runs out, so the bottom vertex's row is never drawn:
    // vertices at y 0 and 10 fill rows 0 to 9.
    if (left_rows <= 0) {
      if (++li >= t.left_count) return;
      xl_fixed = t.left[li].start_x;
      y = t.left[li].start_row;
      left_rows = t.left[li].rows;
      if (left_rows <= 0) return;
    }
    // A second right segment continues on the current row; y is not reset.
    if (right_rows <= 0) {
      if (++ri >= t.right_count) return;
      xr_fixed = t.right[ri].start_x;
      right_rows = t.right[ri].rows;
      if (right_rows <= 0) return;
    }
  }
}

// Fixed-point set-up; false when nothing is to be drawn (collinear or out-of-range vertices).
bool SetUpTriangle(const SoftTriangleVertex v[3], TriangleSetup& t) {
  int64_t X[3], Y[3], U[3], V[3];
  for (int i = 0; i < 3; ++i) {
    // Every coordinate, including u and v of a solid triangle, must lie within ±kCoordinateLimit;
    // otherwise nothing is drawn.
    if (v[i].x < -kCoordinateLimit || v[i].x > kCoordinateLimit || v[i].y < -kCoordinateLimit ||
        v[i].y > kCoordinateLimit || v[i].u < -kCoordinateLimit || v[i].u > kCoordinateLimit ||
        v[i].v < -kCoordinateLimit || v[i].v > kCoordinateLimit) {
      return false;
    }
    X[i] = static_cast<int64_t>(v[i].x) * (1 << kFraction) + kHalf;
    Y[i] = static_cast<int64_t>(v[i].y) * (1 << kFraction) + kHalf;
    U[i] = static_cast<int64_t>(v[i].u) * (1 << kFraction);
    V[i] = static_cast<int64_t>(v[i].v) * (1 << kFraction);
  }
  // a orders the vertices by X, for the gradients and the anchor; b orders them by Y, for the
  // edges. Compare-and-swap over every pair sorts three entries ascending.
  int a[3] = {0, 1, 2};
  int b[3] = {0, 1, 2};
  for (int i = 0; i < 2; ++i) {
    for (int j = i + 1; j < 3; ++j) {
      if (X[a[i]] > X[a[j]]) std::swap(a[i], a[j]);
      if (Y[b[i]] > Y[b[j]]) std::swap(b[i], b[j]);
    }
  }
  // Deltas are taken from the leftmost vertex in whole pixels. They are exact because both ends of
  // x and y carry the same kHalf.
  int dX1 = PixelOf(X[a[1]] - X[a[0]]), dY1 = PixelOf(Y[a[1]] - Y[a[0]]);
  int dU1 = PixelOf(U[a[1]] - U[a[0]]), dV1 = PixelOf(V[a[1]] - V[a[0]]);
  int dX2 = PixelOf(X[a[2]] - X[a[0]]), dY2 = PixelOf(Y[a[2]] - Y[a[0]]);
  int dU2 = PixelOf(U[a[2]] - U[a[0]]), dV2 = PixelOf(V[a[2]] - V[a[0]]);
  // det is twice the signed area; zero means the vertices are collinear, which includes three
  // vertices on one row.
  int det = dY1 * dX2 - dY2 * dX1;
  if (det == 0) return false;
  // This is Cramer's rule for du = dudx*dx + dudy*dy, scaled by 262144.0 = 1 << kFraction to give
  // a 14.18 result. For vertices (0,0,u 0), (10,0,u 10) and (0,10,u 0): det = 100 and dudx =
  // 10*10*262144/100 = 262144, so u rises one texel per pixel.
  t.dudx = DoubleToInt(static_cast<double>(dY1 * dU2 - dY2 * dU1) * 262144.0 / det);
  t.dudy = DoubleToInt(static_cast<double>(dU1 * dX2 - dX1 * dU2) * 262144.0 / det);
  t.dvdx = DoubleToInt(static_cast<double>(dY1 * dV2 - dY2 * dV1) * 262144.0 / det);
  t.dvdy = DoubleToInt(static_cast<double>(dV1 * dX2 - dV2 * dX1) * 262144.0 / det);
  t.anchor_x = PixelOf(X[a[0]]);
  t.anchor_y = PixelOf(Y[a[0]]);
  t.anchor_u = static_cast<int32_t>(U[a[0]]);
  t.anchor_v = static_cast<int32_t>(V[a[0]]);

  int b0 = b[0], b1 = b[1], b2 = b[2];
  // Flat top: both top vertices run to b2. The one with the smaller X is the left edge, and b0
  // wins ties.
  if (Y[b0] == Y[b1]) {
    int l = X[b0] <= X[b1] ? b0 : b1;
    int r = l == b0 ? b1 : b0;
    t.left[0] = MakeSegment(X[l], Y[l], X[b2], Y[b2], 0);
    t.right[0] = MakeSegment(X[r], Y[r], X[b2], Y[b2], 0);
    t.left_count = t.right_count = 1;
  } else if (Y[b1] == Y[b2]) {
    int l = X[b1] <= X[b2] ? b1 : b2;
    int r = l == b1 ? b2 : b1;
    t.left[0] = MakeSegment(X[b0], Y[b0], X[l], Y[l], 0);
    t.right[0] = MakeSegment(X[b0], Y[b0], X[r], Y[r], 0);
    t.left_count = t.right_count = 1;
  } else {
    // s1 and s2 are the x-per-row slopes from the top vertex to the middle and bottom vertices.
    // The scale factor is positive and leaves their order unchanged. When s1 < s2, the middle
    // vertex lies on the left, so the left chain has two segments.
    const double unit = 3.814697265625e-06;
    double s1 = static_cast<double>(X[b1] - X[b0]) / (static_cast<double>(Y[b1] - Y[b0]) * unit);
    double s2 = static_cast<double>(X[b2] - X[b0]) / (static_cast<double>(Y[b2] - Y[b0]) * unit);
    if (s1 < s2) {
      t.left[0] = MakeSegment(X[b0], Y[b0], X[b1], Y[b1], 0);
      t.left[1] = MakeSegment(X[b1], Y[b1], X[b2], Y[b2], 0);
      t.left_count = 2;
      t.right[0] = MakeSegment(X[b0], Y[b0], X[b2], Y[b2], 0);
      t.right_count = 1;
    } else {
      t.left[0] = MakeSegment(X[b0], Y[b0], X[b2], Y[b2], 0);
      t.left_count = 1;
      t.right[0] = MakeSegment(X[b0], Y[b0], X[b1], Y[b1], 0);
      // This segment's start is moved one 14.18 unit to the right of the middle vertex.
      t.right[1] = MakeSegment(X[b1], Y[b1], X[b2], Y[b2], 1);
      t.right_count = 2;
    }
  }
  return true;
}

// WithRule and WithVariant turn the runtime rule and the three flags (non-white tint, graph
// present, transparency) into compile-time values, so each combination builds its own
// TexturedSpan.
template <class F, class S>
void DrawTextured(const TriangleSetup& t, const RECT& area, MEMIMG* destination, const BlendSetup& b,
                  const SourceContext& sc, const TexelWalk& tw, bool transparent) {
  WithRule(b.rule, [&](auto kr) {
    constexpr int kRule = decltype(kr)::value;
    WithVariant(!b.tint_white, tw.graph != nullptr, transparent, [&](auto kt, auto kg, auto ktr) {
      TexturedSpan<F, S, kRule, kt.value, kg.value, ktr.value> span{&b, &sc, &tw};
      WalkTriangle<F>(t, area, destination, span);
    });
  });
}

template <class F, class SDirect, class SAlpha, class SPalette>
void DrawTexturedFormat(const TriangleSetup& t, const RECT& area, MEMIMG* destination, const MEMIMG* source,
                        int transparent_flag, const MEMIMG* blend_graph) {
  const MemImgBody* sb = source->body;
  bool palette = sb->palette_flag == 1;
  // A paletted source without a palette draws nothing.
  if (palette && sb->palette == nullptr) return;
  // The graph must cover the whole source, because any texel inside width by height can be
  // sampled.
  if (blend_graph != nullptr && !BlendGraphCovers(blend_graph, source->width, source->height)) return;
  int rule = SelectRule(g_SoftRenderSettings.blend_mode, g_SoftRenderSettings.blend_param, palette);
  if (rule == RULE_SKIP) return;
  BlendSetup b = MakeBlendSetup(rule, g_SoftRenderSettings.blend_param, g_SoftRenderSettings.draw_tint);
  // The rule can be refined after setup from the parameter, the presence of a graph and an alpha
  // source, so b.rule may differ from rule.
  b.rule = RefineFullStrength(rule, b.param, blend_graph != nullptr, !palette && sb->alpha_flag == 1);
  SourceContext sc{sb->transparent_color, palette ? sb->palette : nullptr};
  TexelWalk tw;
  tw.src = source->pixels;
  tw.src_pitch = sb->pitch;
  tw.src_bpp = MemImgBytesPerPixel(source);
  tw.u_limit = static_cast<uint64_t>(source->width) << kFraction;
  tw.v_limit = static_cast<uint64_t>(source->height) << kFraction;
  tw.graph = blend_graph != nullptr ? blend_graph->pixels : nullptr;
  tw.graph_pitch = blend_graph != nullptr ? blend_graph->body->pitch : 0;
  tw.dudx = t.dudx;
  tw.dvdx = t.dvdx;
  bool transparent = transparent_flag != 0;
  // Palette is tested first, so a paletted source uses the palette reader whatever its alpha flag.
  if (palette) {
    DrawTextured<F, SPalette>(t, area, destination, b, sc, tw, transparent);
  } else if (sb->alpha_flag == 1) {
    DrawTextured<F, SAlpha>(t, area, destination, b, sc, tw, transparent);
  } else {
    DrawTextured<F, SDirect>(t, area, destination, b, sc, tw, transparent);
  }
}

template <class F>
void DrawSolid(const TriangleSetup& t, const RECT& area, MEMIMG* destination, uint32_t colour) {
  const SoftRenderSettings& ds = g_SoftRenderSettings;
  // The solid colour is tinted by table whether or not the tint is white (white leaves it unchanged).
  colour = TintSolidColour<F>(colour, ds.draw_tint & 0xFFFFFFu, true);
  SolidSetup s = MakeSolidSetup<F>(ds.blend_mode, ds.blend_param, colour);
  if (s.rule == RULE_SKIP) return;
  WithRule(s.rule, [&](auto kr) {
    SolidSpan<F, decltype(kr)::value> span{&s};
    WalkTriangle<F>(t, area, destination, span);
  });
}

}  // namespace

// Textured draws need a source in the destination's format. Only RGB565 and XRGB8888 destinations
// are drawn; others are left untouched.
void RasterizeTriangleMemImg(MEMIMG* destination, const MEMIMG* source, const SoftTriangleVertex vertices[3],
                             int transparent_flag, const MEMIMG* blend_graph, int colour) {
  if (vertices == nullptr || !IsDrawableMemImg(destination)) return;
  if (source != nullptr && (source->body == nullptr || source->body->format != destination->body->format)) return;
  TriangleSetup t;
  if (!SetUpTriangle(vertices, t)) return;
  RECT area = DrawBoundsFor(destination);
  // An empty draw area, or one clipped away by the destination view, draws nothing.
  if (area.right <= area.left || area.bottom <= area.top) return;
  int format = destination->body->format;
  if (source == nullptr) {
    if (format == MEMIMG_FORMAT_RGB565) DrawSolid<Pixel16>(t, area, destination, static_cast<uint32_t>(colour));
    if (format == MEMIMG_FORMAT_XRGB8888) DrawSolid<Pixel32>(t, area, destination, static_cast<uint32_t>(colour));
    return;
  }
  if (format == MEMIMG_FORMAT_RGB565) {
    DrawTexturedFormat<Pixel16, SourceDirect16, SourceAlpha16, SourcePalette16>(t, area, destination, source,
                                                                                 transparent_flag, blend_graph);
  } else if (format == MEMIMG_FORMAT_XRGB8888) {
    DrawTexturedFormat<Pixel32, SourceDirect32, SourceAlpha32, SourcePalette32>(t, area, destination, source,
                                                                                 transparent_flag, blend_graph);
  }
}

}  // namespace tervalo
