// brush.cpp -- solid brushes and FillRect: the fill is noted (headless) or drawn into the window (sdl).
#include "platform/gdi/brush.h"

#include <algorithm>
#include <mutex>

#include "platform/gdi/screen_output.h"

namespace tervalo::platform {

struct Brush {
  uint32_t color;
};

namespace {

std::mutex g_fill_mutex;
WindowFill g_last_fill{};

}  // namespace

// The top byte is masked off, so 0x01FF0000 becomes 0x00FF0000; the caller owns the brush until
// DeleteBrush.
HBRUSH CreateSolidBrush(uint32_t color) { return new Brush{color & 0xFFFFFF}; }

int DeleteBrush(HBRUSH brush) {
  delete brush;
  // Deleting null does nothing, so the only difference is the result: 1 for a real brush, 0 for
  // null.
  return brush != nullptr ? 1 : 0;
}

int FillRect(intptr_t device_context, const RECT* rect, HBRUSH brush) {
  auto window = reinterpret_cast<HWND>(device_context);
  RECT client{};
  if (rect == nullptr || brush == nullptr || GetClientRect(window, &client) == 0) return 0;
  // Intersects `rect` with the client area: rect (-5,0,50,10) with client (0,0,40,30) gives
  // (0,0,40,10).
  RECT cut{std::max(rect->left, client.left), std::max(rect->top, client.top), std::min(rect->right, client.right),
           std::min(rect->bottom, client.bottom)};
  // A fill wholly outside the window still reports success, but it is neither counted nor drawn.
  if (cut.right <= cut.left || cut.bottom <= cut.top) return 1;
  {
    std::lock_guard<std::mutex> lock(g_fill_mutex);
    // The count and the last fill are replaced together under the lock, so GetLastWindowFill never
    // sees one without the other.
    g_last_fill = WindowFill{g_last_fill.count + 1, window, cut, brush->color};
  }
  ActiveScreenOutputBackend().fill_window_rect(window, cut, brush->color);
  return 1;
}

WindowFill GetLastWindowFill() {
  std::lock_guard<std::mutex> lock(g_fill_mutex);
  return g_last_fill;
}

}  // namespace tervalo::platform
