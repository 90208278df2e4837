// graphics_hooks.cpp -- the hooks the layers above graphics registered, in one record.
#include "engine/graphics/graphics_hooks.h"

namespace tervalo {

namespace {

inline constexpr int MAX_HOOKS_PER_EVENT = 4;

struct GraphicsHookState {
  GraphicsHook hooks[GRAPHICS_EVENT_COUNT][MAX_HOOKS_PER_EVENT];
  int counts[GRAPHICS_EVENT_COUNT];
  MovieGraphHooks movie;
};

// Apart from GraphicsState: the rooms above fill it before graphics starts, and it outlives graphics' end
// and every restart.
GraphicsHookState g_GraphicsHooks = {};

bool IsEvent(GraphicsEvent event) { return event >= 0 && event < GRAPHICS_EVENT_COUNT; }

}  // namespace

void AddGraphicsHook(GraphicsEvent event, GraphicsHook hook) {
  if (!IsEvent(event) || hook == nullptr) return;
  GraphicsHookState& s = g_GraphicsHooks;
  int& count = s.counts[event];
  for (int i = 0; i < count; ++i) {
    if (s.hooks[event][i] == hook) return;
  }
  if (count < MAX_HOOKS_PER_EVENT) s.hooks[event][count++] = hook;
}

void RunGraphicsHooks(GraphicsEvent event) {
  if (!IsEvent(event)) return;
  const GraphicsHookState& s = g_GraphicsHooks;
  for (int i = 0; i < s.counts[event]; ++i) s.hooks[event][i]();
}

void SetMovieGraphHooks(const MovieGraphHooks& hooks) { g_GraphicsHooks.movie = hooks; }

const MovieGraphHooks& GetMovieGraphHooks() { return g_GraphicsHooks.movie; }

}  // namespace tervalo
