// draw_primitives.cpp -- graphics, stretched graphics and boxes as quads in the vertex batch.
#include <algorithm>

#include "engine/core/rect.h"
#include "engine/graphics/device/device_record.h"
#include "engine/graphics/device/device_state_cache.h"
#include "engine/graphics/draw_state.h"
#include "engine/graphics/draw_target.h"
#include "engine/graphics/device/graph_textures.h"
#include "engine/graphics/device/vertex_batch.h"

namespace tervalo {

using namespace platform;

namespace {

// One corner of a quad under construction: its screen position, the tile's texture coordinates,
// and its position in the blend image scaled by the batch's inverse blend size.
struct QuadCorner {
  float x, y, u, v, blend_u, blend_v;
};

// Where a graphic's corners go and how a clamped corner moves its texture coordinates.
struct QuadPlacement {
  float origin_x, origin_y;  // screen position of the graphic's (0, 0)
  // Screen pixels per graphic pixel. Plain drawing uses 1; stretched drawing uses the stretch
  // factor, which is negative when the graphic is mirrored.
  float scale_x, scale_y;
  // Set only when the graphic reaches outside the draw area. Each corner is then clamped to left,
  // top, right and bottom.
  bool clip;
  float left, top, right, bottom;
};

// Moves a corner inside the clip edges and shifts its texture and blend coordinates by the same
// distance in graphic pixels, so the visible part keeps its texels. Example: scale_x 2 and x 10
// clamped to left 16 moves 6 screen pixels, which is 3 graphic pixels, so u grows by 3 /
// texture_width.
void ClampCorner(QuadCorner* c, const QuadPlacement& p, const GraphTextureTile& tile) {
  const VertexBatch& b = g_DeviceRoom.batch;
  float x = std::clamp(c->x, p.left, p.right);
  float y = std::clamp(c->y, p.top, p.bottom);
  if (x != c->x) {
    float pixels = (x - c->x) / p.scale_x;
    c->u += pixels / static_cast<float>(tile.texture_width);
    c->blend_u += pixels * b.blend_inverse_width;
    c->x = x;
  }
  if (y != c->y) {
    float pixels = (y - c->y) / p.scale_y;
    c->v += pixels / static_cast<float>(tile.texture_height);
    c->blend_v += pixels * b.blend_inverse_height;
    c->y = y;
  }
}

// The blend states are reapplied only when a dirty flag is set after the texture change, so each
// tile's vertices go in with states that match its texture.
void BindTileTexture(IDirect3DTexture9* texture) {
  SetDeviceDrawTexture(texture);
  if (g_DeviceRoom.states.blend_dirty != 0 || g_DeviceRoom.states.texture_dirty != 0) ApplyBlendStates(1, nullptr, 0);
}

// Builds the triangles (0, 1, 2) and (3, 2, 1) from corners numbered top-left, top-right,
// bottom-left, bottom-right (bit 0 right, bit 1 bottom), as the draw tiles build them. Blend
// coordinates are written only for a vertex type the size of BlendVertex.
template <typename Vertex>
void WriteQuad(Vertex* v, const QuadCorner corners[4], uint32_t color, float z) {
  static constexpr int kOrder[6] = {0, 1, 2, 3, 2, 1};
  for (int i = 0; i < 6; ++i) {
    const QuadCorner& c = corners[kOrder[i]];
    v[i].x = c.x;
    v[i].y = c.y;
    v[i].z = z;
    v[i].u = c.u;
    v[i].v = c.v;
    if constexpr (sizeof(Vertex) == sizeof(BlendVertex)) {
      v[i].blend_u = c.blend_u;
      v[i].blend_v = c.blend_v;
    }
  }
  // Flat shading takes each triangle's colour from its first vertex.
  v[0].diffuse = color;
  // Vertices 0 and 3 are the first vertices of the two triangles.
  v[3].diffuse = color;
}

// Emits one six-vertex quad per draw tile, with each tile binding its own texture first. Blend
// coordinates place a corner in the blend image, shifted by the draw state's blend offset and
// taken before any clamping adjusts them.
void QueueTiles(const GraphRecord* record, const QuadPlacement& p) {
  const DrawState& s = g_DrawState;
  const VertexBatch& b = g_DeviceRoom.batch;
  for (int i = 0; i < record->draw_tile_count; ++i) {
    const GraphDrawTile& tile = record->draw_tiles[i];
    BindTileTexture(tile.tile->texture);
    // If the batch format is neither textured kind after binding, this tile and every later one
    // are left unqueued.
    if (b.format_kind != VERTEX_FORMAT_TEXTURED && b.format_kind != VERTEX_FORMAT_BLEND) return;
    QuadCorner corners[4];
    for (int k = 0; k < 4; ++k) {
      const GraphTileCorner& t = tile.corners[k];
      corners[k] = QuadCorner{p.origin_x + p.scale_x * t.x,
                              p.origin_y + p.scale_y * t.y,
                              t.u,
                              t.v,
                              (static_cast<float>(s.blend_graph_offset_x) + t.x) * b.blend_inverse_width,
                              (static_cast<float>(s.blend_graph_offset_y) + t.y) * b.blend_inverse_height};
      if (p.clip) ClampCorner(&corners[k], p, *tile.tile);
    }
    // The space returned is in the batch's current format, and that format picks the vertex type
    // written below.
    uint8_t* at = AppendToVertexBatch(6, D3DPT_TRIANGLELIST);
    if (g_DeviceRoom.batch.format_kind == VERTEX_FORMAT_BLEND) {
      WriteQuad(reinterpret_cast<BlendVertex*>(at), corners, b.vertex_color, s.vertex_depth_2d);
    } else {
      WriteQuad(reinterpret_cast<TexturedVertex*>(at), corners, b.vertex_color, s.vertex_depth_2d);
    }
  }
}

// Edges are exclusive, so rectangles that only touch count as outside: r.right 10 against
// area.left 10 is true.
bool Outside(const RECT& r, const RECT& area) {
  return r.right <= area.left || r.left >= area.right || r.bottom <= area.top || r.top >= area.bottom;
}

// True when no pixel falls outside the area, so no corner needs clamping.
bool Inside(const RECT& r, const RECT& area) {
  return r.left >= area.left && r.top >= area.top && r.right <= area.right && r.bottom <= area.bottom;
}

// Passed to SetupDrawStates as the texture in use; it is null for a graphic without draw tiles.
IDirect3DTexture9* FirstTexture(const GraphRecord* record) {
  return record->draw_tile_count > 0 ? record->draw_tiles[0].tile->texture : nullptr;
}

bool CanQueueTextured() {
  int kind = g_DeviceRoom.batch.format_kind;
  return kind == VERTEX_FORMAT_TEXTURED || kind == VERTEX_FORMAT_BLEND;
}

// The colour of an untextured box: the screen colour times the tint, with the vertex alpha.
uint32_t BoxColor(uint32_t color) {
  int r = 0;
  int g = 0;
  int b = 0;
  UnpackScreenColor(color, &r, &g, &b);
  uint32_t vc = g_DeviceRoom.batch.vertex_color;
  // Each channel is the tint channel times the screen channel over 255: a tint red of 128 and a
  // screen red of 255 give 128. Alpha comes from the vertex colour unchanged.
  uint32_t red = ((vc >> 16) & 0xFF) * static_cast<uint32_t>(r) / 255;
  uint32_t green = ((vc >> 8) & 0xFF) * static_cast<uint32_t>(g) / 255;
  uint32_t blue = (vc & 0xFF) * static_cast<uint32_t>(b) / 255;
  return (vc & 0xFF000000u) | (red << 16) | (green << 8) | blue;
}

// Boxes draw untextured. Any bound texture has its queued vertices flushed before it is unbound,
// then the states are set with the tint forced.
void PrepareBox() {
  BeginDeviceScene();
  if (g_DeviceRoom.states.draw_texture != nullptr) {
    FlushVertexBatch();
    SetDeviceDrawTexture(nullptr);
  }
  SetupDrawStates(nullptr, nullptr, DRAW_SETUP_FORCE_TINT);
  if (g_DeviceRoom.states.blend_dirty != 0 || g_DeviceRoom.states.texture_dirty != 0) ApplyBlendStates(1, nullptr, 0);
}

// Builds the triangles (top-left, top-right, bottom-left) and (bottom-right, bottom-left,
// top-right). Without all_colored, only vertices 0 and 3 get a colour, which matches flat shading.
void WriteBar(PlainVertex* v, float left, float top, float right, float bottom, uint32_t color, float z,
              bool all_colored) {
  const float xs[6] = {left, right, left, right, left, right};
  const float ys[6] = {top, top, bottom, bottom, bottom, top};
  for (int i = 0; i < 6; ++i) {
    v[i].x = xs[i];
    v[i].y = ys[i];
    v[i].z = z;
    if (all_colored || i == 0 || i == 3) v[i].diffuse = color;
  }
}

}  // namespace

// Returns -1 only when there is no device, and 0 otherwise, including when nothing is queued. Draw
// states are set up before the visibility test.
int QueueGraphQuads(const GraphRecord* record, int x, int y, float fx, float fy, int transparent, int int_coords) {
  if (Device() == nullptr) return -1;
  BeginDeviceScene();
  SetupDrawStates(&record->store->request, FirstTexture(record), transparent | (int_coords != 0 ? DRAW_SETUP_INT_COORDS : 0));
  if (!CanQueueTextured() || record->draw_tile_count == 0) return 0;
  const DrawState& s = g_DrawState;
  // The integer position decides visibility and clipping; fx and fy place the vertices.
  RECT r{x, y, x + record->width, y + record->height};
  if (Outside(r, s.draw_area)) return 0;
  // The half-pixel shift follows the Direct3D 9 pixel-centre convention. draw_area_f is read in
  // the order left, top, right, bottom.
  QuadPlacement p{fx - 0.5f, fy - 0.5f, 1.0f, 1.0f, !Inside(r, s.draw_area),
                  s.draw_area_f[0], s.draw_area_f[1], s.draw_area_f[2], s.draw_area_f[3]};
  QueueTiles(record, p);
  return 0;
}

// A zero-width or zero-height target returns -1 before the device is even checked. Integer
// coordinates are requested only when the filter is not bilinear.
int QueueGraphStretchedQuads(int x1, int y1, int x2, int y2, float fx1, float fy1, float fx2, float fy2,
                             const GraphRecord* record, int transparent, int int_coords) {
  if (x1 == x2 || y1 == y2) return -1;
  if (Device() == nullptr) return -1;
  const DrawState& s = g_DrawState;
  int flags = transparent;
  if (int_coords != 0 && s.texture_filter != FILTER_MODE_BILINEAR) flags |= DRAW_SETUP_INT_COORDS;
  BeginDeviceScene();
  SetupDrawStates(&record->store->request, FirstTexture(record), flags);
  if (!CanQueueTextured() || record->draw_tile_count == 0) return 0;
  // Corners may come in any order. The normalised rectangle serves only for the visibility test;
  // fx2 < fx1 gives a negative scale, which mirrors the graphic.
  RECT r{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
  if (Outside(r, s.draw_area)) return 0;
  // Here the clip edges also carry the draw offset and the half pixel, unlike in QueueGraphQuads.
  float ox = static_cast<float>(s.draw_offset_x) - 0.5f;
  float oy = static_cast<float>(s.draw_offset_y) - 0.5f;
  // Example: a graphic 64 wide placed from fx1 10 to fx2 138 gets scale_x (138 − 10) / 64 = 2.
  QuadPlacement p{fx1 - 0.5f,
                  fy1 - 0.5f,
                  (fx2 - fx1) / static_cast<float>(record->width),
                  (fy2 - fy1) / static_cast<float>(record->height),
                  !Inside(r, s.draw_area),
                  s.draw_area_f[0] + ox,
                  s.draw_area_f[1] + oy,
                  s.draw_area_f[2] + ox,
                  s.draw_area_f[3] + oy};
  QueueTiles(record, p);
  return 0;
}

// Clamps to the draw area in integers before any device state is touched. A rectangle that is
// empty after clamping returns 0 with nothing prepared.
int QueueFilledRect(int x1, int y1, int x2, int y2, uint32_t color) {
  if (Device() == nullptr) return -1;
  RECT r{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
  ClampRectToRect(&r, &g_DrawState.draw_area);
  if (r.left >= r.right || r.top >= r.bottom) return 0;
  PrepareBox();
  uint32_t c = BoxColor(color);
  auto* v = reinterpret_cast<PlainVertex*>(AppendToVertexBatch(6, D3DPT_TRIANGLELIST));
  WriteBar(v, static_cast<float>(r.left), static_cast<float>(r.top), static_cast<float>(r.right),
           static_cast<float>(r.bottom), c, g_DrawState.vertex_depth_2d, false);
  return 0;
}

// Builds four one-pixel bars: the top at full width, then right, left and bottom fitted between
// them, so no pixel is covered twice. Example: (0, 0)–(10, 5) gives the top 0..10×0..1, the right
// 9..10×1..5, the left 0..1×1..5 and the bottom 1..9×4..5. No draw-area clamping is done here.
int QueueOutlineRect(int x1, int y1, int x2, int y2, uint32_t color) {
  if (Device() == nullptr) return -1;
  float left = static_cast<float>(std::min(x1, x2));
  float right = static_cast<float>(std::max(x1, x2));
  float top = static_cast<float>(std::min(y1, y2));
  float bottom = static_cast<float>(std::max(y1, y2));
  PrepareBox();
  uint32_t c = BoxColor(color);
  float z = g_DrawState.vertex_depth_2d;
  auto* v = reinterpret_cast<PlainVertex*>(AppendToVertexBatch(24, D3DPT_TRIANGLELIST));
  WriteBar(v, left, top, right, top + 1, c, z, true);
  WriteBar(v + 6, right - 1, top + 1, right, bottom, c, z, true);
  WriteBar(v + 12, left, top + 1, left + 1, bottom, c, z, true);
  WriteBar(v + 18, left + 1, bottom - 1, right - 1, bottom, c, z, true);
  return 0;
}

}  // namespace tervalo
