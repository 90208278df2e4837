// quad_draw.cpp -- a graphic on a free quadrilateral: batched parallelograms, meshes, and the affine path.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/graphics/device/device_record.h"
#include "engine/core/text.h"
#include "engine/graphics/device/device_state_cache.h"
#include "engine/graphics/device/graph_textures.h"
#include "engine/graphics/device/vertex_batch.h"
#include "engine/graphics/draw_state.h"

namespace tervalo {

using namespace platform;

namespace {

// Corners are ordered top-left, top-right, bottom-left, bottom-right, as DrawGraphQuadD3D builds
// them.
struct Point {
  double x, y;
};

// Mesh vertices per side; indices 0..7 divided by 7.0 give parameters from 0 to 1.
constexpr int kMeshSide = 8;
constexpr int kMaxIndices = 1000;

// Positive when b turns clockwise from a on a y-down screen: a (10,0) and b (0,10) give 100.
double Cross(Point a, Point b) { return a.x * b.y - a.y * b.x; }
Point Sub(Point a, Point b) { return Point{a.x - b.x, a.y - b.y}; }

void BindTile(const GraphTextureTile* tile) {
  SetDeviceDrawTexture(tile->texture);
  if (g_DeviceRoom.states.blend_dirty != 0 || g_DeviceRoom.states.texture_dirty != 0) ApplyBlendStates(1, nullptr, 0);
}

// The top edge must match the bottom edge, and the left edge the right, within a pixel per axis;
// (0,0),(10,0),(2,5),(12,5.5) passes, since the edges differ by 0.5.
bool IsParallelogram(const Point q[4]) {
  bool pair1 = std::fabs((q[1].x - q[0].x) - (q[3].x - q[2].x)) < 1.0 && std::fabs((q[1].y - q[0].y) - (q[3].y - q[2].y)) < 1.0;
  bool pair2 = std::fabs((q[2].x - q[0].x) - (q[3].x - q[1].x)) < 1.0 && std::fabs((q[2].y - q[0].y) - (q[3].y - q[1].y)) < 1.0;
  return pair1 && pair2;
}

// Texture coordinates pulled in by a thousandth of a pixel where the tile does not reach the texture's border.
void InsetUv(const GraphDrawTile& tile, float* u0, float* u1, float* v0, float* v1) {
  // Only corners 0, 1 and 2 are read, so the tile's UV rectangle is taken as axis-aligned.
  float du = 0.001f / static_cast<float>(tile.tile->texture_width);
  float dv = 0.001f / static_cast<float>(tile.tile->texture_height);
  *u0 = tile.corners[0].u;
  *u1 = tile.corners[1].u;
  *v0 = tile.corners[0].v;
  *v1 = tile.corners[2].v;
  if (*u0 > 0.000001f) *u0 += du;
  if (*u1 < 0.99999f) *u1 -= du;
  if (*v0 > 0.000001f) *v0 += dv;
  if (*v1 < 0.99999f) *v1 -= dv;
}

// Parallelograms are queued in the batch as two triangles; other shapes become an 8×8 bilinear
// mesh that is drawn at once.
void QueueGraphQuadMesh(const Point q[4], const GraphDrawTile& tile) {
  BindTile(tile.tile);
  // With any other batch format the tile is skipped without drawing.
  if (g_DeviceRoom.batch.format_kind != VERTEX_FORMAT_TEXTURED) return;
  uint32_t color = g_DeviceRoom.batch.vertex_color;
  float z = g_DrawState.vertex_depth_2d;
  if (IsParallelogram(q)) {
    static constexpr int kOrder[6] = {0, 1, 2, 3, 2, 1};
    static constexpr int kSwapped[6] = {0, 2, 1, 3, 1, 2};
    double cross_q = Cross(Sub(q[1], q[0]), Sub(q[2], q[0]));
    double cross_r = Cross(Sub(q[2], q[3]), Sub(q[1], q[3]));
    // The triangles are (0,1,2) and (3,2,1). Both crosses non-positive means a mirrored quad: tr
    // at (-10,0) gives -100. Swapping 1 and 2 restores positive winding.
    const int* order = (cross_q <= 0 && cross_r <= 0) ? kSwapped : kOrder;
    // rhw is not written here; it comes from the slots that PrefillVertexBatches set to 1.
    auto* v = reinterpret_cast<TexturedVertex*>(AppendToVertexBatch(6, D3DPT_TRIANGLELIST));
    for (int i = 0; i < 6; ++i) {
      int c = order[i];
      v[i].x = static_cast<float>(q[c].x);
      v[i].y = static_cast<float>(q[c].y);
      v[i].z = z;
      v[i].u = tile.corners[c].u;
      v[i].v = tile.corners[c].v;
    }
    v[0].diffuse = color;
    v[3].diffuse = color;
    return;
  }
  float u0 = 0;
  float u1 = 0;
  float v0 = 0;
  float v1 = 0;
  InsetUv(tile, &u0, &u1, &v0, &v1);
  TexturedVertex mesh[kMeshSide * kMeshSide] = {};
  for (int r = 0; r < kMeshSide; ++r) {
    // t runs down edges q0→q2 and q1→q3, and s runs across; r=7 gives t=1, the q2–q3 edge.
    double t = r / 7.0;
    Point left{q[0].x + (q[2].x - q[0].x) * t, q[0].y + (q[2].y - q[0].y) * t};
    Point right{q[1].x + (q[3].x - q[1].x) * t, q[1].y + (q[3].y - q[1].y) * t};
    for (int c = 0; c < kMeshSide; ++c) {
      double s = c / 7.0;
      TexturedVertex& m = mesh[r * kMeshSide + c];
      m.x = static_cast<float>(left.x + (right.x - left.x) * s);
      m.y = static_cast<float>(left.y + (right.y - left.y) * s);
      m.z = z;
      m.rhw = 1.0f;
      m.diffuse = color;
      m.u = u0 + (u1 - u0) * static_cast<float>(s);
      m.v = v0 + (v1 - v0) * static_cast<float>(t);
    }
  }
  // DrawGridStrips flushes the batch first, so tiles queued earlier stay underneath.
  DrawGridStrips(kMeshSide, mesh, kMeshSide);
}

void SetFvf(uint32_t fvf) {
  // The value is cached so repeated draws skip the device call; SendBatch reads the same cache.
  if (g_DeviceRoom.states.fvf == fvf) return;
  Device()->SetFVF(fvf);
  g_DeviceRoom.states.fvf = fvf;
}

void DrawStrip(const uint16_t* indices, int count, int vertex_count, const TexturedVertex* vertices) {
  if (count < 3) return;
  SetFvf(BATCH_FVF[VERTEX_FORMAT_TEXTURED]);
  Device()->DrawIndexedPrimitiveUP(D3DPT_TRIANGLESTRIP, 0, vertex_count, count - 2, indices, D3DFMT_INDEX16, vertices,
                                   sizeof(TexturedVertex));
}

}  // namespace

// Draws row-major rows×columns vertices as triangle strips, one zigzag band per pair of rows, with
// bands joined until the index buffer fills. Returns 0 with no device and -1 for a grid under 2×2.
int DrawGridStrips(int columns, const TexturedVertex* vertices, int rows) {
  if (Device() == nullptr) return 0;
  if (columns < 2 || rows < 2) return -1;
  FlushVertexBatch();
  BeginDeviceScene();
  uint16_t indices[kMaxIndices + 2];
  int count = 0;
  int vertex_count = columns * rows;
  for (int r = 0; r + 1 < rows; ++r) {
    int n = r * columns;
    // A band costs 2×columns indices, plus 2 to join an open strip; the 8×8 mesh needs 16 + 6×18 =
    // 124.
    int needed = 2 * columns + (count > 0 ? 2 : 0);
    // Draws the open strip and starts a fresh one, which needs no joining indices.
    if (count + needed > kMaxIndices) {
      DrawStrip(indices, count, vertex_count, vertices);
      count = 0;
      needed = 2 * columns;
    }
    if (count > 0) {
      // Repeating the last index and the next band's first vertex makes zero-area triangles that
      // link the bands.
      indices[count] = indices[count - 1];
      ++count;
      indices[count++] = static_cast<uint16_t>(n + columns);
    }
    for (int c = 0; c < columns; ++c) {
      // Each column gives the lower row, then the upper: columns 3 at r=0 gives 3,0,4,1,5,2.
      indices[count++] = static_cast<uint16_t>(n + columns + c);
      indices[count++] = static_cast<uint16_t>(n + c);
    }
  }
  DrawStrip(indices, count, vertex_count, vertices);
  return 0;
}

// With a blend graph set, this goes to the affine path with FloatToInt coordinates. That path
// returns here only when none is set, so the two never loop.
int DrawGraphQuadD3D(float tlx, float tly, float trx, float try_, float blx, float bly, float brx, float bry,
                     const GraphRecord* record, int flags) {
  if (Device() == nullptr) return -1;
  if (g_DrawState.blend_graph != -1) {
    return DrawGraphQuadAffine(record, FloatToInt(tlx), FloatToInt(tly), FloatToInt(trx), FloatToInt(try_),
                               FloatToInt(blx), FloatToInt(bly), FloatToInt(brx), FloatToInt(bry), flags);
  }
  if (record->draw_tile_count == 0) return 0;
  BeginDeviceScene();
  SetupDrawStates(&record->store->request, record->draw_tiles[0].tile->texture, flags);
  const Point quad[4] = {{tlx, tly}, {trx, try_}, {blx, bly}, {brx, bry}};
  if (record->draw_tile_count == 1) {
    QueueGraphQuadMesh(quad, record->draw_tiles[0]);
    return 0;
  }
  double w = record->width;
  double h = record->height;
  for (int i = 0; i < record->draw_tile_count; ++i) {
    const GraphDrawTile& tile = record->draw_tiles[i];
    Point placed[4];
    for (int k = 0; k < 4; ++k) {
      // A tile corner at x 256 in a 512-wide graphic gives s 0.5, halfway across at row t.
      double s = tile.corners[k].x / w;
      double t = tile.corners[k].y / h;
      Point l{quad[0].x + (quad[2].x - quad[0].x) * t, quad[0].y + (quad[2].y - quad[0].y) * t};
      Point r{quad[1].x + (quad[3].x - quad[1].x) * t, quad[1].y + (quad[3].y - quad[1].y) * t};
      placed[k] = Point{l.x + (r.x - l.x) * s, l.y + (r.y - l.y) * s};
    }
    QueueGraphQuadMesh(placed, tile);
  }
  return 0;
}

// Axis-aligned rectangles go to the stretched path. Otherwise each tile is drawn at once as a
// four-vertex strip, with a second UV set on the blend graph.
int DrawGraphQuadAffine(const GraphRecord* record, int tlx, int tly, int trx, int try_, int blx, int bly, int brx,
                        int bry, int flags) {
  if (tlx == blx && trx == brx && tly == try_ && bly == bry) {
    return QueueGraphStretchedQuads(tlx, tly, brx, bry, static_cast<float>(tlx), static_cast<float>(tly),
                                    static_cast<float>(brx), static_cast<float>(bry), record, flags, 1);
  }
  if (g_DrawState.blend_graph == -1) {
    return DrawGraphQuadD3D(static_cast<float>(tlx), static_cast<float>(tly), static_cast<float>(trx),
                            static_cast<float>(try_), static_cast<float>(blx), static_cast<float>(bly),
                            static_cast<float>(brx), static_cast<float>(bry), record, flags);
  }
  IDirect3DDevice9* d = Device();
  if (d == nullptr) return -1;
  if (record->draw_tile_count == 0) return 0;
  // Tiles go straight to the device, so queued vertices are sent first to keep draw order.
  FlushVertexBatch();
  BeginDeviceScene();
  SetupDrawStates(&record->store->request, record->draw_tiles[0].tile->texture, flags | DRAW_SETUP_INT_COORDS);
  double w = record->width;
  double h = record->height;
  const Point tl{static_cast<double>(tlx), static_cast<double>(tly)};
  const Point tr{static_cast<double>(trx), static_cast<double>(try_)};
  const Point bl{static_cast<double>(blx), static_cast<double>(bly)};
  const Point br{static_cast<double>(brx), static_cast<double>(bry)};
  const VertexBatch& b = g_DeviceRoom.batch;
  const DrawState& s = g_DrawState;
  for (int i = 0; i < record->draw_tile_count; ++i) {
    const GraphDrawTile& tile = record->draw_tiles[i];
    BindTile(tile.tile);
    bool blend = g_DeviceRoom.batch.format_kind == VERTEX_FORMAT_BLEND;
    BlendVertex v[4];
    Point p[4];
    for (int k = 0; k < 4; ++k) {
      double tx = tile.corners[k].x;
      double ty = tile.corners[k].y;
      // Upper-left corners are placed from tl along tr−tl and bl−tl, the others from br along
      // bl−br and tr−br, giving two affine halves. With w 100, a corner at x 100, y 0 lands on tr,
      // less the half-pixel up-left shift applied to every corner.
      if (tile.upper_left[k] != 0) {
        p[k] = Point{tl.x - 0.5 + (tr.x - tl.x) * tx / w + (bl.x - tl.x) * ty / h,
                     tl.y - 0.5 + (tr.y - tl.y) * tx / w + (bl.y - tl.y) * ty / h};
      } else {
        p[k] = Point{br.x - 0.5 + (bl.x - br.x) * (w - tx) / w + (tr.x - br.x) * (h - ty) / h,
                     br.y - 0.5 + (bl.y - br.y) * (w - tx) / w + (tr.y - br.y) * (h - ty) / h};
      }
      // Blend UVs are the pixel position plus the blend graph offset, times the inverse blend
      // size.
      v[k] = BlendVertex{static_cast<float>(p[k].x), static_cast<float>(p[k].y), s.vertex_depth_2d, 1.0f,
                         b.vertex_color, 0xFFFFFFFFu,
                         (static_cast<float>(s.blend_graph_offset_x) + tile.corners[k].x) * b.blend_inverse_width,
                         (static_cast<float>(s.blend_graph_offset_y) + tile.corners[k].y) * b.blend_inverse_height,
                         tile.corners[k].u, tile.corners[k].v};
    }
    double cross_q = Cross(Sub(p[1], p[0]), Sub(p[2], p[0]));
    double cross_r = Cross(Sub(p[2], p[3]), Sub(p[1], p[3]));
    // A negatively wound quad swaps corners 1 and 2; a zero first cross defers to the second
    // cross.
    if (cross_q < 0 || (cross_q == 0 && cross_r <= 0)) std::swap(v[1], v[2]);
    if (blend) {
      SetFvf(BATCH_FVF[VERTEX_FORMAT_BLEND]);
      d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(BlendVertex));
    } else {
      // Other formats drop the blend UVs and specular.
      TexturedVertex t[4];
      for (int k = 0; k < 4; ++k) t[k] = TexturedVertex{v[k].x, v[k].y, v[k].z, v[k].rhw, v[k].diffuse, v[k].u, v[k].v};
      SetFvf(BATCH_FVF[VERTEX_FORMAT_TEXTURED]);
      d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, t, sizeof(TexturedVertex));
    }
  }
  return 0;
}

}  // namespace tervalo
