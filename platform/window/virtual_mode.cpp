// virtual_mode.cpp -- the virtual full-screen mode, the modes offered and the placement of the screen.
#include "platform/window/virtual_mode.h"

#include <algorithm>
#include <mutex>

namespace tervalo::platform {

namespace {
// g_mutex guards g_mode. CurrentVirtualMode hands out a copy, so callers never read g_mode while
// it is being changed.
std::mutex g_mutex;
VirtualMode g_mode{false, {}};

// Rounds toward negative infinity, where / would round toward zero; the divisor is expected to be
// positive. For example, -3 divided by 2 gives -((3+1)/2) = -2, where -3/2 gives -1.
int FloorDivide(int value, int divisor) { return value >= 0 ? value / divisor : -((-value + divisor - 1) / divisor); }
}  // namespace

VirtualMode CurrentVirtualMode() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_mode;
}

void SetVirtualMode(const DEVMODEA* mode) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_mode = mode != nullptr ? VirtualMode{true, *mode} : VirtualMode{false, {}};
}

// Keeps each size once, in first-seen order, with a linear search. Sizes of zero or less are
// skipped. For a 1920x1080 desktop whose modes are 1920x1080 twice plus 1280x720, this gives six
// sizes and twelve modes.
std::vector<DEVMODEA> OfferedModes(const DEVMODEA& desktop, const std::vector<DEVMODEA>& display_modes) {
  std::vector<std::pair<int, int>> sizes;
  auto add = [&sizes](int width, int height) {
    if (width <= 0 || height <= 0) return;
    if (std::find(sizes.begin(), sizes.end(), std::make_pair(width, height)) == sizes.end()) {
      sizes.emplace_back(width, height);
    }
  };
  for (const DEVMODEA& mode : display_modes) add(mode.width, mode.height);
  static constexpr int kClassic[][2] = {{512, 384}, {640, 480}, {800, 600}, {1024, 768}};
  for (const auto& size : kClassic) {
    if (size[0] <= desktop.width && size[1] <= desktop.height) add(size[0], size[1]);
  }
  std::vector<DEVMODEA> modes;
  for (const auto& size : sizes) {
    modes.push_back({size.first, size.second, 16, desktop.refresh_rate});
    modes.push_back({size.first, size.second, 32, desktop.refresh_rate});
  }
  return modes;
}

// For a 640x480 screen in a 1920x1080 window, the scale is min(3,2) = 2, which places it at
// (320,60). A screen larger than the window keeps scale 1 with negative offsets: 800x600 in
// 640x480 lies at (-80,-60).
ScreenPlacement PlaceScreen(int width, int height, int window_width, int window_height) {
  int scale = 1;
  if (width > 0 && height > 0) scale = std::max(1, std::min(window_width / width, window_height / height));
  return {(window_width - width * scale) / 2, (window_height - height * scale) / 2, scale};
}

RECT PlaceOnWindow(const ScreenPlacement& placement, const RECT& rect) {
  return RECT{placement.x + rect.left * placement.scale, placement.y + rect.top * placement.scale,
              placement.x + rect.right * placement.scale, placement.y + rect.bottom * placement.scale};
}

// Undoes PlaceOnWindow. Under (320,60,2), the window point (321,61) maps to (0,0), and (319,60)
// maps to (-1,0).
POINT MapToScreen(const ScreenPlacement& placement, int x, int y) {
  return {FloorDivide(x - placement.x, placement.scale), FloorDivide(y - placement.y, placement.scale)};
}

// max(0, width-1) keeps the clamp range valid when a size is 0.
POINT MapOntoScreen(const ScreenPlacement& placement, int width, int height, int x, int y) {
  POINT point = MapToScreen(placement, x, y);
  return {std::clamp(point.x, 0, std::max(0, width - 1)), std::clamp(point.y, 0, std::max(0, height - 1))};
}

// Measures the point from the window's top-left corner and places the screen by the window's own
// size.
POINT DesktopPointOnVirtualScreen(const DEVMODEA& mode, const RECT& window, POINT point) {
  ScreenPlacement placement = PlaceScreen(mode.width, mode.height, window.right - window.left, window.bottom - window.top);
  return MapOntoScreen(placement, mode.width, mode.height, point.x - window.left, point.y - window.top);
}

}  // namespace tervalo::platform
