// draw_functions.cpp -- the common draw sequence (checks, waiting while inactive) around the software back ends.
#include "engine/graphics/draw_functions.h"

#include <algorithm>

#include "engine/graphics/draw_settings.h"
#include "engine/graphics/graph_make.h"
#include "engine/graphics/graph_record.h"
#include "engine/graphics/graphics_state.h"
#include "engine/graphics/neighbours.h"
#include "engine/movie/movie.h"

namespace tervalo {

namespace {

// Without a software target (before start-up, after the end) there is nothing to draw into.
bool HasTarget() { return g_GraphicsState.started != 0 && g_GraphicsState.software_target != nullptr; }

bool DrawingIsOff() { return g_DrawState.suppress != 0 || g_DrawState.empty_area != 0; }

// Steps 3 to 5 of the common sequence: a live graphic, a blend graph that covers it, an active window.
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
  if (record->movie_handle != -1) RefreshMovieFrame(record->movie_handle, 0);
  return record;
}

}  // namespace

int CheckBlendGraphSize(const GraphRecord* record) {
  GraphRecord* blend = LookupGraphRecord(g_DrawState.blend_graph);
  if (blend == nullptr) return -1;
  return (blend->width < record->width || blend->height < record->height) ? -1 : 0;
}

int BlitGraph(int x, int y, int graph, int transparent) {
  if (!IsEngineInitialised() || !HasTarget()) return -1;
  if (DrawingIsOff()) return 0;
  int result = 0;
  GraphRecord* record = CheckGraphForDraw(graph, &result);
  if (record == nullptr) return result;
  return SoftBlitGraph(x, y, record, transparent);
}

int BlitGraphStretched(int x1, int y1, int x2, int y2, int graph, int transparent) {
  if (!HasTarget()) return -1;
  if (DrawingIsOff()) return 0;
  int result = 0;
  GraphRecord* record = CheckGraphForDraw(graph, &result);
  if (record == nullptr) return result;
  return SoftBlitGraphStretched(x1, y1, x2, y2, record, transparent);
}

int BlitGraphStretchedF(float x1, float y1, float x2, float y2, int graph, int transparent) {
  return BlitGraphStretched(FloatToInt(x1), FloatToInt(y1), FloatToInt(x2), FloatToInt(y2), graph, transparent);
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
  if (!HasTarget()) return -1;
  if (DrawingIsOff()) return 0;
  int result = 0;
  GraphRecord* record = CheckGraphForDraw(graph, &result);
  if (record == nullptr) return result;
  // Corners arrive clockwise (top-left, top-right, bottom-right, bottom-left); the back end takes
  // top-left, top-right, bottom-left, bottom-right.
  return SoftBlitGraphQuad(x1, y1, x2, y2, x4, y4, x3, y3, record, transparent);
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
  return SoftFillRect(x1, y1, x2, y2, color);
}

int DrawOutlineRect(int x1, int y1, int x2, int y2, uint32_t color) {
  if (!HasTarget()) return -1;
  if (DrawingIsOff()) return 0;
  if (IsWindowActive() == 0) WaitWhileInactive();
  return SoftDrawOutlineRect(x1, y1, x2, y2, color);
}

int DrawColorRect(int x1, int y1, int x2, int y2, uint32_t color, int fill) {
  return fill != 0 ? DrawFilledRect(x1, y1, x2, y2, color) : DrawOutlineRect(x1, y1, x2, y2, color);
}

}  // namespace tervalo
