// direct_draw.h -- the DirectDraw object as the engine uses it: vertical-blank waits on the display's refresh.
#pragma once

#include <cstdint>

namespace tervalo::platform {

inline constexpr uint32_t DDWAITVB_BLOCKBEGIN = 1;
inline constexpr uint32_t DDSCL_NORMAL = 0x8;
inline constexpr uint32_t DDSCL_FPUPRESERVE = 0x1000;

// The capabilities record a DirectDraw object fills for a caller: 380 bytes, its size first.
struct DDCAPS {
  uint32_t size;
  uint8_t fields[376];
};
static_assert(sizeof(DDCAPS) == 380);

// Only what graphics asks of the object. The sdl backend paces to the refresh rate SDL reports for the
// display (60 Hz when it reports none) on the monotonic clock (PacedBlankTime); the headless backend runs a
// virtual 60 Hz display whose blanks fall on the virtual clock, and a wait moves that clock to the next blank.
class DirectDraw7 {
 public:
  int Initialize(const void* guid);
  int SetCooperativeLevel(void* window, uint32_t flags);
  // Returns once the next vertical blank has begun.
  int WaitForVerticalBlank(uint32_t flags, void* event);
  // Refresh rate in Hz this object paces to.
  int GetMonitorFrequency(uint32_t* frequency);
  uint32_t Release();

 private:
  int refresh_hz_ = 60;
  int initialized_ = 0;
};

// Stands for CoCreateInstance of the DirectDraw 7 class: a new object, or null.
DirectDraw7* CreateDirectDraw7();

// What a vertical-blank backend provides; sdl_vertical_blank.cpp and headless_vertical_blank.cpp fill it.
struct VerticalBlankBackend {
  int (*refresh_rate)();  // Hz; 60 when the display reports none
  void (*wait_for_next_blank)(int refresh_hz);
};

const VerticalBlankBackend& SdlVerticalBlankBackend();
const VerticalBlankBackend& HeadlessVerticalBlankBackend();
const VerticalBlankBackend& ActiveVerticalBlankBackend();

// The headless device's presents wait on the same virtual display.
void HeadlessWaitForNextBlank(int refresh_hz);

// The time of the next blank after `now_ns` on a display of `refresh_hz` whose blanks fall on exact
// multiples of the period counted from 0.
int64_t NextBlankTime(int64_t now_ns, int refresh_hz);

// The sdl backend's blanks. A window surface reaches the screen when the X server takes it, never at a
// blank, so a wait only paces frames: the next blank is one period after the last one returned, or now when
// that has passed or none was returned yet (`last_ns` < 0). A frame that follows a long load or a slow frame
// is then shown at once, not held to a clock grid it has no tie to.
int64_t PacedBlankTime(int64_t now_ns, int64_t last_ns, int refresh_hz);

}  // namespace tervalo::platform
