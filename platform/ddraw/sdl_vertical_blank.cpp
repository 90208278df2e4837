// sdl_vertical_blank.cpp -- the display's refresh rate from SDL2, and the paced blank waits on the clock.
#include <time.h>

#include "platform/ddraw/direct_draw.h"
#include "platform/kernel/clock.h"
#include "platform/sdl/sdl_api.h"

namespace tervalo::platform {
namespace {

// When the last wait returned, on the performance counter (nanoseconds); -1 before the first.
int64_t g_last_blank_ns = -1;

int SdlDisplayRefreshRate() {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return 60;
  SDL_DisplayMode mode;
  if (SDL_GetCurrentDisplayMode(0, &mode) != 0 || mode.refresh_rate <= 0) return 60;
  return mode.refresh_rate;
}

void SdlWaitForNextBlank(int refresh_hz) {
  int64_t now = 0;
  QueryPerformanceCounter(&now);
  int64_t blank = PacedBlankTime(now, g_last_blank_ns, refresh_hz);
  int64_t wait_ns = blank - now;
  timespec ts{static_cast<time_t>(wait_ns / 1000000000LL), static_cast<long>(wait_ns % 1000000000LL)};
  while (wait_ns > 0 && nanosleep(&ts, &ts) != 0) {
  }
  g_last_blank_ns = blank;
}

}  // namespace

const VerticalBlankBackend& SdlVerticalBlankBackend() {
  static const VerticalBlankBackend backend = {SdlDisplayRefreshRate, SdlWaitForNextBlank};
  return backend;
}

}  // namespace tervalo::platform
