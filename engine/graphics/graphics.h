// graphics.h -- what a game calls of graphics: the screen mode, graphic handles, drawing, the draw target, presenting.
#pragma once

#include <cstdint>

#include "engine/core/rect.h"

namespace tervalo {

// The screen mode, set before start-up or while the engine runs: 0 when the screen now shows the mode asked for
// (a full-screen 320 x 240 shown on 640 x 480 counts), -1 when it did not (a mode the display does not offer in
// full screen keeps the screen as it was), -2 when it fell back to 640 x 480 x 16.
// Asked for inside an engine step (a start, a recovery or a mode change, e.g. from a callback their pumps run),
// the request is kept and 0 says only that: the game's next frame switches, and logs a switch that fails.
int RequestScreenMode(int width, int height, int color_bits, int refresh);

// Graphic handles: made from image files, from a part of another graphic or blank, and released.
int ReadGraphFile(const char* path, int flag);
int ReadDividedGraphFile(const char* path, int count, int x_count, int y_count, int width, int height, int* handles,
                         int flag);
int CreateSubGraph(int x, int y, int width, int height, int source_graph);
int CreateBlankGraph(int width, int height, int ignored);
int SetImageColorKey(int red, int green, int blue);
int ReleaseGraph(int graph, int flag);
int ReleaseAllGraphs(int flag);

// Drawing onto the draw target: graphics whole, stretched, mirrored, in parts, on quads, and boxes.
int BlitGraph(int x, int y, int graph, int transparent);
int BlitGraphStretched(int x1, int y1, int x2, int y2, int graph, int transparent);
int BlitGraphStretchedF(float x1, float y1, float x2, float y2, int graph, int transparent);
int BlitGraphMirrored(int x, int y, int graph, int transparent);
int BlitGraphPart(int x, int y, int source_x, int source_y, int width, int height, int graph, int transparent,
                  int mirror);
int BlitGraphFile(int x, int y, const char* path, int transparent);
int BlitGraphQuadF(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, int graph,
                   int transparent);
int BlitGraphPartStretchedF(float x1, float y1, float x2, float y2, int source_x, int source_y, int width,
                            int height, int graph, int transparent);
int DrawFilledRect(int x1, int y1, int x2, int y2, uint32_t color);
int DrawOutlineRect(int x1, int y1, int x2, int y2, uint32_t color);
int DrawColorRect(int x1, int y1, int x2, int y2, uint32_t color, int fill);

// The draw target: the back screen, the front screen or a drawable graphic; clearing and capturing it.
inline constexpr int DRAW_TARGET_BACK = -2;
inline constexpr int DRAW_TARGET_FRONT = -4;
int SelectDrawTarget(int target);
int GetDrawTarget();
int GetGraphOrScreenSize(int graph, int* width, int* height);
int ClearDrawTarget(const RECT* rect);
int CopyDrawTargetToGraph(int x1, int y1, int x2, int y2, int graph, int ignored);

// Shows the back screen in the main window.
int PresentScreen();

}  // namespace tervalo
