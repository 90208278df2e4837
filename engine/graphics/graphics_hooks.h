// graphics_hooks.h -- what the layers above graphics do when it starts, ends, gets its pictures back, presents or
// frees a movie graphic: they register it here at the engine's start, so graphics calls nothing above it.
#pragma once

namespace tervalo {

enum GraphicsEvent {
  GRAPHICS_STARTED,            // the screen is made and the draw state reset (fonts start)
  GRAPHICS_ENDING,             // before anything of graphics goes (fonts end)
  GRAPHICS_PICTURES_RESTORED,  // the pictures are back after a device loss or a new mode (fonts remade)
  GRAPHICS_MODE_CHANGING,      // a screen-mode change restarts graphics (the default font is remembered)
  GRAPHICS_MODE_CHANGED,       // the restart is done (the default font is given back)
  GRAPHICS_PRESENTING,         // the back screen is about to be shown (the on-screen log is drawn over it)
  GRAPHICS_EVENT_COUNT
};

using GraphicsHook = void (*)();

// Adds a hook to an event; a hook added twice runs once. Hooks run in the order they were added.
void AddGraphicsHook(GraphicsEvent event, GraphicsHook hook);
void RunGraphicsHooks(GraphicsEvent event);

// A graphic that shows a movie: made, refreshed before each draw and freed through these.
struct MovieGraphHooks {
  int (*make_graph)(const char* path, int movie_option);  // the graphic, or -1
  void (*refresh)(int movie);
  void (*release)(int movie);
};

void SetMovieGraphHooks(const MovieGraphHooks& hooks);
// Null members until the movie layer registers.
const MovieGraphHooks& GetMovieGraphHooks();

}  // namespace tervalo
