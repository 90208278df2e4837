// layered_window.h -- the GDI calls behind a per-pixel-alpha window: a 32-bit DIB section, selecting it into a
// memory DC, and UpdateLayeredWindow.
#pragma once

#include <cstdint>

#include "platform/font/gdi_font.h"
#include "platform/gdi/screen_output.h"
#include "platform/types/geometry.h"
#include "platform/window/window.h"

namespace tervalo::platform {

struct DibSection;
using HBITMAP = DibSection*;

struct BLENDFUNCTION {
  uint8_t BlendOp;
  uint8_t BlendFlags;
  uint8_t SourceConstantAlpha;
  uint8_t AlphaFormat;
};

inline constexpr uint8_t AC_SRC_OVER = 0;
inline constexpr uint8_t AC_SRC_ALPHA = 1;
inline constexpr uint32_t ULW_COLORKEY = 1;
inline constexpr uint32_t ULW_ALPHA = 2;

// Only 32-bit BI_RGB sections; a negative height is top-down. Null for anything else.
HBITMAP CreateDIBSection(void* dc, const BITMAPINFO* info, uint32_t usage, void** bits);
int DeleteBitmap(HBITMAP bitmap);
// Returns the bitmap it replaces (null at first); null for a null DC.
HBITMAP SelectBitmap(HMEMDC dc, HBITMAP bitmap);

// Shows the DC's bitmap (from `source`, cut to `size` and to the bitmap) as the window at `destination`.
// ULW_ALPHA: pixels of alpha 0 are holes; ULW_COLORKEY: pixels equal to the key (0x00BBGGRR) are. 1 / 0.
int UpdateLayeredWindow(HWND window, void* screen_dc, const POINT* destination, const SIZE* size, HMEMDC source_dc,
                        const POINT* source, uint32_t key, const BLENDFUNCTION* blend, uint32_t flags);

// Headless: the last update as ARGB8888, holes with alpha 0 (null pixels before the first), and their count.
WindowPicture GetLayeredPicture();
int GetLayeredUpdateCount();

// The backend half: shows an ARGB picture (alpha 0 or 255) in a shaped window.
void SdlShowLayeredPicture(HWND window, const WindowPicture& picture, const POINT& destination);

}  // namespace tervalo::platform
