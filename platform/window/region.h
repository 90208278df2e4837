// region.h -- window regions: rectangles unioned into a region, set on a window as the part of it that is shown.
#pragma once

#include "platform/window/window.h"

namespace tervalo::platform {

struct RegionRecord;
using HRGN = RegionRecord*;

inline constexpr int RGN_OR = 2;
inline constexpr int REGION_ERROR = 0, NULLREGION = 1, SIMPLEREGION = 2, COMPLEXREGION = 3;

HRGN CreateRectRgn(int left, int top, int right, int bottom);
// RGN_OR only: `destination` becomes the union of the two. The region's kind, or REGION_ERROR.
int CombineRgn(HRGN destination, HRGN first, HRGN second, int mode);
int DeleteRgn(HRGN region);
// The window shows only the region (client coordinates); the window keeps a copy, so the caller still owns
// `region` and deletes it. Null shows the whole window again. 1 / 0.
int SetWindowRgn(HWND window, HRGN region, int redraw);
// The window's region as rectangles: their count (up to `limit` written), or -1 when it has no region.
int GetWindowRgnRects(HWND window, RECT* rects, int limit);

}  // namespace tervalo::platform
