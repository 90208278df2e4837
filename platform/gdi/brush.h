// brush.h -- solid brushes and FillRect on a window's paint device context.
#pragma once

#include <cstdint>

#include "platform/window/window.h"

namespace tervalo::platform {

struct Brush;
using HBRUSH = Brush*;

// A COLORREF: red in the low byte, then green, then blue.
inline constexpr uint32_t MakeColorRef(int red, int green, int blue) {
  return (static_cast<uint32_t>(red) & 0xFF) | (static_cast<uint32_t>(green) & 0xFF) << 8 |
         (static_cast<uint32_t>(blue) & 0xFF) << 16;
}

HBRUSH CreateSolidBrush(uint32_t color);
int DeleteBrush(HBRUSH brush);
// Fills `rect` (client coordinates, cut to the window) of the window behind `device_context` (BeginPaint's
// value). 1 / 0.
int FillRect(intptr_t device_context, const RECT* rect, HBRUSH brush);

// The last fill into a window: how many fills there were, and the last one's window, rectangle and colour.
struct WindowFill {
  int count;
  HWND window;
  RECT rect;
  uint32_t color;
};
WindowFill GetLastWindowFill();

}  // namespace tervalo::platform
