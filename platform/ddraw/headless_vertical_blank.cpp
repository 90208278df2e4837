// headless_vertical_blank.cpp -- a virtual display whose blanks fall on the virtual clock.
#include "platform/ddraw/direct_draw.h"
#include "platform/kernel/clock.h"

namespace tervalo::platform {

void HeadlessWaitForNextBlank(int refresh_hz) {
  int64_t now = VirtualClockNanoseconds();
  int64_t next = NextBlankTime(now, refresh_hz);
  // The virtual clock moves in whole milliseconds; land on or just past the blank.
  int64_t step_ms = (next - now + 999999) / 1000000;
  AdvanceVirtualClock(static_cast<uint32_t>(step_ms));
}

namespace {

// The virtual display runs at 60 Hz.
int HeadlessRefreshRate() { return 60; }

}  // namespace

const VerticalBlankBackend& HeadlessVerticalBlankBackend() {
  static const VerticalBlankBackend backend = {HeadlessRefreshRate, HeadlessWaitForNextBlank};
  return backend;
}

}  // namespace tervalo::platform
