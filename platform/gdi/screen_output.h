// screen_output.h -- GDI's DIB output as the engine uses it: copying the software screen into the window.
#pragma once

#include <cstdint>

#include "platform/types/bitmap_info.h"
#include "platform/types/geometry.h"

namespace tervalo::platform {

inline constexpr uint32_t DIB_RGB_COLORS = 0;
inline constexpr uint32_t SRCCOPY = 0x00CC0020;

// A device context on a window's client area.
struct DeviceContext;
using HDC = DeviceContext*;

// `window` is the window handle the frame gives out; null means no window (no DC).
HDC GetDC(void* window);
int ReleaseDC(void* window, HDC dc);

// Copies `lines` rows of the source, from its row `start_line` counted from the image's bottom as GDI does,
// unscaled to (x, y). Returns the rows copied.
int SetDIBitsToDevice(HDC dc, int x, int y, int width, int height, int source_x, int source_y, int start_line,
                      int lines, const void* bits, const BITMAPINFO* info, uint32_t usage);

// Scales the source rectangle (its y counted from the image's bottom edge, as GDI counts it for every DIB)
// to the destination rectangle, nearest pixel. Returns the rows drawn, 0 on bad arguments.
int StretchDIBits(HDC dc, int x, int y, int width, int height, int source_x, int source_y, int source_width,
                  int source_height, const void* bits, const BITMAPINFO* info, uint32_t usage, uint32_t rop);

// The window's picture as the backends keep it: XRGB8888, one row after another. Every source format is
// widened to it exactly once per call: 5- and 6-bit channels by repeating their top bits
// (r8 = r5 << 3 | r5 >> 2, g8 = g6 << 2 | g6 >> 4), 8-bit channels as they are.
struct WindowPicture {
  int width;
  int height;
  uint32_t* pixels;
};

// Headless captures: each GDI output into a window counts as one present of its picture. A window shown
// through its own XRGB8888 surface keeps no picture.
int GetPresentCount();
// Called, on the presenting thread, with the new count after each present (null: nobody).
using PresentObserver = void (*)(int count);
void SetPresentObserver(PresentObserver observer);
// The window's picture after the last present (null pixels before the first).
WindowPicture GetLastPresentedPicture();
// Writes it as an 8-bit RGB PNG; 0 / -1.
int WriteLastPresentedPictureAsPng(const char* path);
// Forgets the captured picture and the count (between tests).
void ResetPresentCapture();

// Widens one pixel of a BI_BITFIELDS source to XRGB8888 (the rule above).
uint32_t WidenToXrgb8888(uint32_t pixel, const BITMAPINFO* info);

// XRGB8888 rows written in place; `pitch` counts pixels. `lineage` names what the rows hold: it changes
// whenever they may have been made anew (another window, a resized surface), so rows kept from an earlier
// present are trusted only under the same lineage.
struct WindowRows {
  int width;
  int height;
  int pitch;
  uint32_t* pixels;
  uint64_t lineage;
};

// What a screen-output backend provides; sdl_screen_output.cpp and headless_screen_output.cpp fill it.
struct ScreenOutputBackend {
  // The window's own surface when it holds XRGB8888: a present widens straight into it instead of into a
  // kept picture and a copy. False when there is none (the picture path serves then).
  bool (*open_window_rows)(void* window, WindowRows* rows);
  // Ends what open_window_rows began and shows rows [top, bottom) (none when top >= bottom).
  void (*close_window_rows)(void* window, int top, int bottom);
  // The window's client size; false when the backend has no such window (the picture keeps its own size).
  bool (*window_client_size)(void* window, int* width, int* height);
  // Shows the kept picture's rows [top, bottom) in the window (top < bottom).
  void (*present_picture)(void* window, const WindowPicture& picture, int top, int bottom);
  // Fills a rectangle of the window's own surface with a COLORREF and shows it (a GL window is left alone).
  void (*fill_window_rect)(void* window, const RECT& rect, uint32_t color);
};

const ScreenOutputBackend& SdlScreenOutputBackend();
const ScreenOutputBackend& HeadlessScreenOutputBackend();
const ScreenOutputBackend& ActiveScreenOutputBackend();

}  // namespace tervalo::platform
