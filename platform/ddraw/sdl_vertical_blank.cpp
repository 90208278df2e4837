// sdl_vertical_blank.cpp -- the display's refresh rate from SDL2, and waiting for the next blank on the clock.
#include <SDL.h>
#include <time.h>

#include "platform/ddraw/direct_draw.h"
#include "platform/kernel/clock.h"

namespace tervalo::platform {
namespace {

int SdlDisplayRefreshRate() {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return 60;
  SDL_DisplayMode mode;
  if (SDL_GetCurrentDisplayMode(0, &mode) != 0 || mode.refresh_rate <= 0) return 60;
  return mode.refresh_rate;
}

void SdlWaitForNextBlank(int refresh_hz) {
  int64_t now = 0;
  QueryPerformanceCounter(&now);
  int64_t wait_ns = NextBlankTime(now, refresh_hz) - now;
  timespec ts{static_cast<time_t>(wait_ns / 1000000000LL), static_cast<long>(wait_ns % 1000000000LL)};
  while (nanosleep(&ts, &ts) != 0) {
  }
}

}  // namespace

const VerticalBlankBackend& SdlVerticalBlankBackend() {
  static const VerticalBlankBackend backend = {SdlDisplayRefreshRate, SdlWaitForNextBlank};
  return backend;
}

}  // namespace tervalo::platform
