// direct_draw.cpp -- the DirectDraw object's calls, handed to the sdl or headless vertical-blank backend.
#include "platform/ddraw/direct_draw.h"

#include <new>

#include "platform/backend.h"

namespace tervalo::platform {

DirectDraw7* CreateDirectDraw7() { return new (std::nothrow) DirectDraw7(); }

const VerticalBlankBackend& ActiveVerticalBlankBackend() {
  return IsHeadless() ? HeadlessVerticalBlankBackend() : SdlVerticalBlankBackend();
}

int DirectDraw7::Initialize(const void* /*guid*/) {
  int hz = ActiveVerticalBlankBackend().refresh_rate();
  refresh_hz_ = hz > 0 ? hz : 60;
  initialized_ = 1;
  return 0;
}

int DirectDraw7::SetCooperativeLevel(void* /*window*/, uint32_t /*flags*/) { return initialized_ != 0 ? 0 : -1; }

int DirectDraw7::WaitForVerticalBlank(uint32_t /*flags*/, void* /*event*/) {
  if (initialized_ == 0) return -1;
  ActiveVerticalBlankBackend().wait_for_next_blank(refresh_hz_);
  return 0;
}

int DirectDraw7::GetMonitorFrequency(uint32_t* frequency) {
  if (frequency != nullptr) *frequency = static_cast<uint32_t>(refresh_hz_);
  return 0;
}

uint32_t DirectDraw7::Release() {
  delete this;
  return 0;
}

int64_t NextBlankTime(int64_t now_ns, int refresh_hz) {
  if (refresh_hz <= 0) refresh_hz = 60;
  // Blank k falls at k * 1e9 / hz, rounded down; the next one is the first strictly after now.
  int64_t k = now_ns * refresh_hz / 1000000000LL + 1;
  int64_t t = k * 1000000000LL / refresh_hz;
  while (t <= now_ns) t = ++k * 1000000000LL / refresh_hz;
  return t;
}

int64_t PacedBlankTime(int64_t now_ns, int64_t last_ns, int refresh_hz) {
  if (refresh_hz <= 0) refresh_hz = 60;
  if (last_ns < 0) return now_ns;
  int64_t due = last_ns + 1000000000LL / refresh_hz;
  return due > now_ns ? due : now_ns;
}

}  // namespace tervalo::platform
