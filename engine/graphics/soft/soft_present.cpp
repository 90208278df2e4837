// soft_present.cpp -- copies the software screen into the main window through GDI, paced to the display.
#include "engine/graphics/soft/soft_present.h"

#include "engine/graphics/layered_image.h"
#include "engine/core/system_state.h"
#include "engine/graphics/graphics_state.h"
#include "engine/graphics/screen_info.h"
#include "engine/graphics/soft/soft_screen.h"
#include "engine/image/graph_image.h"
#include "engine/image/memimg.h"
#include "platform/gdi/screen_output.h"

namespace tervalo {

namespace {

platform::BITMAPINFO ScreenBitmapInfo(const MEMIMG* screen, int width, int height) {
  const ColorLayout* layout = screen->body->layout;
  // Rows are as long as the image's pitch, which may be padded past the screen width.
  int row_width = layout->bytes_per_pixel > 0 ? screen->body->pitch / layout->bytes_per_pixel : width;
  return platform::MakeBitfieldsInfo(row_width, -height, layout->bits_per_pixel, layout->red_mask, layout->green_mask,
                                     layout->blue_mask);
}

}  // namespace

int PresentSoftScreen(const RECT* window_rect, const RECT& mapped, RECT /*source*/, RECT destination, bool emulating) {
  GraphicsState& s = g_GraphicsState;
  int w = 0;
  int h = 0;
  GetScreenSizeOrDefault(&w, &h);
  MEMIMG* screen = s.software_screen;
  if (screen == nullptr || IsMemImgValid(screen) == 0) return 0;
  if (GetPresentVSyncFlag() != 0) WaitForFlipPacing();
  // A layered window takes the back screen as an image; the wait above is its only one (a second wait
  // would halve its frame rate).
  if (g_SystemState.settings.layered != 0) {
    GraphImage image{};
    image.layout = *screen->body->layout;
    image.width = w;
    image.height = h;
    image.pitch = screen->body->pitch;
    image.pixels = screen->pixels;
    UpdateLayeredWindowImage(&image);
    return 0;
  }
  platform::BITMAPINFO info = ScreenBitmapInfo(screen, w, h);
  void* window = GetMainHwnd();
  platform::HDC dc = platform::GetDC(window);
  if (dc == nullptr) return 0;
  const void* bits = screen->pixels;
  if (emulating) {
    platform::StretchDIBits(dc, 0, 0, 640, 480, 0, 240, 320, 240, bits, &info, platform::DIB_RGB_COLORS,
                            platform::SRCCOPY);
    s.presented_rect = RECT{0, 0, 640, 480};
  } else if (window_rect != nullptr) {
    platform::StretchDIBits(dc, window_rect->left, window_rect->top, window_rect->right - window_rect->left,
                            window_rect->bottom - window_rect->top, mapped.left, h - mapped.bottom,
                            mapped.right - mapped.left, mapped.bottom - mapped.top, bits, &info,
                            platform::DIB_RGB_COLORS, platform::SRCCOPY);
  } else {
    int dw = destination.right - destination.left;
    int dh = destination.bottom - destination.top;
    s.presented_rect = RECT{0, 0, dw, dh};
    if (dw == w && dh == h) {
      platform::SetDIBitsToDevice(dc, 0, 0, w, h, 0, 0, 0, h, bits, &info, platform::DIB_RGB_COLORS);
    } else {
      platform::StretchDIBits(dc, 0, 0, dw, dh, 0, 0, w, h, bits, &info, platform::DIB_RGB_COLORS,
                              platform::SRCCOPY);
    }
  }
  platform::ReleaseDC(window, dc);
  return 0;
}

}  // namespace tervalo
