// draw_functions.cpp -- what every draw checks and does (waiting while inactive, the mask hooks) around the back ends.
#include "engine/graphics/draw_functions.h"

#include <algorithm>
#include <initializer_list>

#include "engine/core/frame_events.h"
#include "engine/core/text.h"
#include "engine/graphics/backend.h"
#include "engine/graphics/device/graph_textures.h"
#include "engine/graphics/device/vertex_batch.h"
#include "engine/graphics/draw_settings.h"
#include "engine/graphics/draw_target.h"
#include "engine/graphics/frame_reads.h"
#include "engine/graphics/graph_make.h"
#include "engine/graphics/graph_record.h"
#include "engine/graphics/graphics_hooks.h"
#include "engine/graphics/graphics_state.h"
#include "engine/graphics/masks/mask_screen.h"

namespace tervalo {

namespace {

// Without a software target (before start-up, after the end) there is nothing to draw into.
bool HasTarget() {
  const GraphicsState& s = g_GraphicsState;
  return s.started != 0 && Backend().has_target();
}

bool DrawingIsOff() { return g_DrawState.suppress != 0 || g_DrawState.empty_area != 0; }

// The checks a graphic's draw makes once there is a target: the handle names a live graphic, the blend graph
// (when one is set) covers it, and the window is active (a draw waits here until it is).
GraphRecord* CheckGraphForDraw(int graph, int* result) {
  GraphRecord* record = LookupGraphRecord(graph);
  if (record == nullptr || record->store == nullptr) {
    *result = -1;
    return nullptr;
  }
  if (g_DrawState.blend_graph != -1 && CheckBlendGraphSize(record) != 0) {
    *result = -1;
    return nullptr;
  }
  if (IsWindowActive() == 0) WaitWhileInactive();
  // A movie graphic first takes the movie's current frame.
  if (record->movie_handle != -1 && GetMovieGraphHooks().refresh != nullptr) {
    GetMovieGraphHooks().refresh(record->movie_handle);
  }
  return record;
}

// Every check a graphic's draw makes before it draws: a target, drawing not switched off, then the graphic's
// own checks. Null, with the result to return, when nothing is to be drawn.
GraphRecord* BeginGraphDraw(int graph, int* result) {
  *result = -1;
  if (!HasTarget()) return nullptr;
  *result = 0;
  if (DrawingIsOff()) return nullptr;
  return CheckGraphForDraw(graph, result);
}

// Corners the device can place: finite and within 2^24 pixels (NaN or huge ones draw nothing).
bool PlaceableCorners(std::initializer_list<float> values) {
  for (float v : values) {
    if (!(v > -16777216.0f && v < 16777216.0f)) return false;
  }
  return true;
}

RECT Ordered(int x1, int y1, int x2, int y2) {
  return RECT{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

// Subtract without a device blend op: invert, add, invert again (see BeginSubtractEmulation).
bool NeedsSubtractEmulation() {
  return g_DrawState.blend_mode == BLEND_MODE_SUBTRACT && !Backend().has_subtract_op();
}

template <typename Draw>
int DrawEmulatingSubtract(const RECT& rect, Draw draw) {
  if (!NeedsSubtractEmulation()) return draw();
  BeginSubtractEmulation(rect);
  int result = draw();
  EndSubtractEmulation(rect);
  return result;
}

// One half of the subtract emulation: the rectangle is inverted with a white box.
void InvertRectForSubtract(const RECT& rect) {
  DrawState& s = g_DrawState;
  uint32_t white = PackScreenColor(255, 255, 255);
  uint32_t tint = s.draw_tint;
  if ((tint & 0xFFFFFF) != 0xFFFFFF) {
    s.draw_tint = 0xFFFFFF;
    Backend().refresh_vertex_color();
  }
  if (s.suppress == 0 && (s.blend_mode != BLEND_MODE_SUBTRACT || s.blend_param != 255)) {
    if (IsWindowActive() == 0) WaitWhileInactive();
    s.blend_mode = BLEND_MODE_SUBTRACT;
    s.blend_param = 255;
    Backend().refresh_vertex_color();
  }
  QueueFilledRect(rect.left, rect.top, rect.right, rect.bottom, white);
  if ((tint & 0xFFFFFF) != (s.draw_tint & 0xFFFFFF)) {
    s.draw_tint = tint & 0xFFFFFF;
    Backend().refresh_vertex_color();
  }
}

int StretchedDraw(int x1, int y1, int x2, int y2, float fx1, float fy1, float fx2, float fy2, int graph,
                  int transparent, int int_coords) {
  int result = 0;
  GraphRecord* record = BeginGraphDraw(graph, &result);
  if (record == nullptr) return result;
  RECT rect = Ordered(x1, y1, x2, y2);
  if (IsHardwareStore(record->store)) {
    if (!PlaceableCorners({fx1, fy1, fx2, fy2})) return 0;
    return DrawThroughMaskScreen(rect, [&] {
      return DrawEmulatingSubtract(rect, [&] {
        return QueueGraphStretchedQuads(x1, y1, x2, y2, fx1, fy1, fx2, fy2, record, transparent, int_coords);
      });
    });
  }
  return DrawThroughMaskScreen(rect, [&] { return SoftBlitGraphStretched(x1, y1, x2, y2, record, transparent); });
}

}  // namespace

void BeginSubtractEmulation(const RECT& rect) {
  int parameter = g_DrawState.blend_param;
  InvertRectForSubtract(rect);
  ChangeBlendMode(BLEND_MODE_ADD_ALT, parameter);
}

void EndSubtractEmulation(const RECT& rect) {
  int parameter = g_DrawState.blend_param;
  InvertRectForSubtract(rect);
  ChangeBlendMode(BLEND_MODE_SUBTRACT, parameter);
}

int CheckBlendGraphSize(const GraphRecord* record) {
  GraphRecord* blend = LookupGraphRecord(g_DrawState.blend_graph);
  if (blend == nullptr) return -1;
  return (blend->width < record->width || blend->height < record->height) ? -1 : 0;
}

int BlitGraph(int x, int y, int graph, int transparent) {
  if (!IsEngineInitialised()) return -1;
  int result = 0;
  GraphRecord* record = BeginGraphDraw(graph, &result);
  if (record == nullptr) return result;
  RECT rect{x, y, x + record->width, y + record->height};
  if (IsHardwareStore(record->store)) {
    return DrawThroughMaskScreen(rect, [&] {
      return DrawEmulatingSubtract(rect, [&] {
        return QueueGraphQuads(record, x, y, static_cast<float>(x), static_cast<float>(y), transparent, 1);
      });
    });
  }
  return DrawThroughMaskScreen(rect, [&] { return SoftBlitGraph(x, y, record, transparent); });
}

int BlitGraphStretched(int x1, int y1, int x2, int y2, int graph, int transparent) {
  return StretchedDraw(x1, y1, x2, y2, static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2),
                       static_cast<float>(y2), graph, transparent, 1);
}

int BlitGraphStretchedF(float x1, float y1, float x2, float y2, int graph, int transparent) {
  return StretchedDraw(FloatToInt(x1), FloatToInt(y1), FloatToInt(x2), FloatToInt(y2), x1, y1, x2, y2, graph,
                       transparent, 0);
}

int BlitGraphMirrored(int x, int y, int graph, int transparent) {
  GraphRecord* record = LookupGraphRecord(graph);
  if (record == nullptr) return -1;
  return BlitGraphStretched(x + record->width, y, x, y + record->height, graph, transparent);
}

int BlitGraphPart(int x, int y, int source_x, int source_y, int width, int height, int graph, int transparent,
                  int mirror) {
  RECT saved_area = g_DrawState.draw_area;
  float saved_area_f[4];
  std::copy(g_DrawState.draw_area_f, g_DrawState.draw_area_f + 4, saved_area_f);
  int saved_empty = g_DrawState.empty_area;

  RECT part{x, y, x + width, y + height};
  ClampRectToRect(&part, &saved_area);
  g_DrawState.draw_area = part;
  g_DrawState.draw_area_f[0] = static_cast<float>(part.left);
  g_DrawState.draw_area_f[1] = static_cast<float>(part.top);
  g_DrawState.draw_area_f[2] = static_cast<float>(part.right);
  g_DrawState.draw_area_f[3] = static_cast<float>(part.bottom);
  // A part wholly outside the draw area has no pixels left to draw.
  if (part.left == part.right || part.top == part.bottom) g_DrawState.empty_area = 1;

  int result = 0;
  if (mirror == 0) {
    result = BlitGraph(x - source_x, y - source_y, graph, transparent);
  } else {
    GraphRecord* record = LookupGraphRecord(graph);
    result = record == nullptr
                 ? -1
                 : BlitGraphMirrored(x + source_x + width - record->width, y - source_y, graph, transparent);
  }
  g_DrawState.draw_area = saved_area;
  std::copy(saved_area_f, saved_area_f + 4, g_DrawState.draw_area_f);
  g_DrawState.empty_area = saved_empty;
  return result;
}

int BlitGraphFile(int x, int y, const char* path, int transparent) {
  if (g_DrawState.suppress != 0) return 0;
  int graph = ReadGraphFile(path, 0);
  if (graph < 0) return -1;
  BlitGraph(x, y, graph, transparent);
  ReleaseGraph(graph, 0);
  return 0;
}

int BlitGraphQuadF(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, int graph,
                   int transparent) {
  int result = 0;
  GraphRecord* record = BeginGraphDraw(graph, &result);
  if (record == nullptr) return result;
  // Corners arrive clockwise (top-left, top-right, bottom-right, bottom-left); the back ends take
  // top-left, top-right, bottom-left, bottom-right.
  bool device = IsHardwareStore(record->store);
  if (device && !PlaceableCorners({x1, y1, x2, y2, x3, y3, x4, y4})) return 0;
  int xs[4] = {FloatToInt(x1), FloatToInt(x2), FloatToInt(x3), FloatToInt(x4)};
  int ys[4] = {FloatToInt(y1), FloatToInt(y2), FloatToInt(y3), FloatToInt(y4)};
  RECT rect{16777215, 16777215, 0, 0};
  for (int i = 0; i < 4; ++i) {
    rect.left = std::min(rect.left, xs[i]);
    rect.top = std::min(rect.top, ys[i]);
    rect.right = std::max(rect.right, xs[i]);
    rect.bottom = std::max(rect.bottom, ys[i]);
  }
  // The rasteriser lights the pixels on a quadrilateral's right and bottom corners too: the masked copy
  // takes one more column and row, or they would stay in the mask screen.
  RECT masked{rect.left, rect.top, rect.right + 1, rect.bottom + 1};
  if (device) {
    return DrawThroughMaskScreen(masked, [&] {
      return DrawEmulatingSubtract(rect, [&] { return DrawGraphQuadD3D(x1, y1, x2, y2, x4, y4, x3, y3, record, transparent); });
    });
  }
  return DrawThroughMaskScreen(masked,
                               [&] { return SoftBlitGraphQuad(x1, y1, x2, y2, x4, y4, x3, y3, record, transparent); });
}

int BlitGraphPartStretchedF(float x1, float y1, float x2, float y2, int source_x, int source_y, int width,
                            int height, int graph, int transparent) {
  int piece = CreateSubGraph(source_x, source_y, width, height, graph);
  BlitGraphStretchedF(x1, y1, x2, y2, piece, transparent);
  ReleaseGraph(piece, 0);
  return 0;
}

int DrawFilledRect(int x1, int y1, int x2, int y2, uint32_t color) {
  if (!HasTarget()) return -1;
  if (DrawingIsOff()) return 0;
  if (IsWindowActive() == 0) WaitWhileInactive();
  RECT rect = Ordered(x1, y1, x2, y2);
  return DrawThroughMaskScreen(rect, [&] {
    return DrawEmulatingSubtract(rect, [&] { return Backend().fill_rect(x1, y1, x2, y2, color); });
  });
}

int DrawOutlineRect(int x1, int y1, int x2, int y2, uint32_t color) {
  if (!HasTarget()) return -1;
  if (DrawingIsOff()) return 0;
  if (IsWindowActive() == 0) WaitWhileInactive();
  RECT rect = Ordered(x1, y1, x2, y2);
  return DrawThroughMaskScreen(rect, [&] {
    return DrawEmulatingSubtract(rect, [&] { return Backend().outline_rect(x1, y1, x2, y2, color); });
  });
}

int DrawColorRect(int x1, int y1, int x2, int y2, uint32_t color, int fill) {
  return fill != 0 ? DrawFilledRect(x1, y1, x2, y2, color) : DrawOutlineRect(x1, y1, x2, y2, color);
}

}  // namespace tervalo
