// soft_draw.cpp -- software-mode back ends: blits, quads as two triangles, fills and outlines.
#include "engine/graphics/draw_functions.h"
#include "engine/core/text.h"
#include "engine/graphics/graph_record.h"
#include "engine/graphics/graphics_state.h"
#include "engine/softrender/softrender.h"

namespace tervalo {

namespace {
// Each software drawing entry first copies the blend mode, blend parameter, tint and draw area
// from g_DrawState into g_SoftRenderSettings. It then calls one software-renderer routine on the
// current software target. Graph sources are the record's view image, and blits and quads also
// pass the current blend graph. A quad is drawn as two textured triangles, and an outline as four
// lines.
MEMIMG* Target() { return g_GraphicsState.software_target; }
MEMIMG* BlendGraph() { return g_GraphicsState.software_blend_graph; }
MEMIMG* ImageOf(const GraphRecord* record) { return const_cast<MEMIMG*>(&record->view); }
}  // namespace

// Every draw below calls this just before its renderer call, so each draw goes out with the
// settings as they stand at that moment.
void HandDrawSettingsToRenderer() {
  const DrawState& ds = g_DrawState;
  g_SoftRenderSettings = SoftRenderSettings{ds.blend_mode, ds.blend_param, ds.draw_tint, ds.draw_area};
}

int SoftBlitGraph(int x, int y, const GraphRecord* record, int transparent) {
  HandDrawSettingsToRenderer();
  PasteMemImg(Target(), ImageOf(record), x, y, transparent, BlendGraph());
  return 0;
}

int SoftBlitGraphStretched(int x1, int y1, int x2, int y2, const GraphRecord* record, int transparent) {
  RECT rect{x1, y1, x2, y2};
  HandDrawSettingsToRenderer();
  PasteStretchedMemImg(Target(), ImageOf(record), &rect, transparent, BlendGraph());
  return 0;
}

int SoftBlitGraphQuad(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                      const GraphRecord* record, int transparent) {
  // Corners are converted by FloatToInt before rasterising, so fractional positions do not reach
  // the triangles.
  return SoftBlitGraphQuadInt(record, FloatToInt(x1), FloatToInt(y1), FloatToInt(x2), FloatToInt(y2),
                              FloatToInt(x3), FloatToInt(y3), FloatToInt(x4), FloatToInt(y4), transparent);
}

// Corners top-left, top-right, bottom-left, bottom-right; the two triangles share the top-right to
// bottom-left diagonal.
int SoftBlitGraphQuadInt(const GraphRecord* record, int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4,
                         int transparent) {
  // Texture coordinates run from 0 to the graph's size. For a 64 x 32 graph, the first triangle
  // takes (0,0), (64,0) and (0,32), and the second reuses (64,0) and (0,32) and adds (64,32).
  int w = record->width;
  int h = record->height;
  SoftTriangleVertex first[3] = {{x1, y1, 0, 0}, {x2, y2, w, 0}, {x3, y3, 0, h}};
  SoftTriangleVertex second[3] = {{x2, y2, w, 0}, {x3, y3, 0, h}, {x4, y4, w, h}};
  HandDrawSettingsToRenderer();
  RasterizeTriangleMemImg(Target(), ImageOf(record), first, transparent, BlendGraph(), 0);
  RasterizeTriangleMemImg(Target(), ImageOf(record), second, transparent, BlendGraph(), 0);
  return 0;
}

int SoftFillRect(int x1, int y1, int x2, int y2, uint32_t color) {
  RECT rect{x1, y1, x2, y2};
  HandDrawSettingsToRenderer();
  FillRectMemImg(Target(), &rect, color);
  return 0;
}

// Clockwise, with the far edges inside the rectangle.
int SoftDrawOutlineRect(int x1, int y1, int x2, int y2, uint32_t color) {
  // The far edges are drawn at x2-1 and y2-1. For x1=0, x2=10 the lines span columns 0 to 9. Each
  // line also carries the current blend parameter alongside the colour.
  int c = static_cast<int>(color);
  int p = g_DrawState.blend_param;
  SoftLineRecord lines[4] = {{x1, y1, x2 - 1, y1, c, p},
                             {x2 - 1, y1, x2 - 1, y2 - 1, c, p},
                             {x2 - 1, y2 - 1, x1, y2 - 1, c, p},
                             {x1, y2 - 1, x1, y1, c, p}};
  HandDrawSettingsToRenderer();
  PlotLineListMemImg(Target(), lines, 4);
  return 0;
}

}  // namespace tervalo
