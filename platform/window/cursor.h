// cursor.h -- the mouse cursor: its display count, position on the screen and clipping.
#pragma once

#include "platform/window/window.h"

namespace tervalo::platform {

// Adds 1 (show) or takes 1 (hide) from the display count and returns it; the cursor shows while it is >= 0.
int ShowCursor(int show);
// Sets the cursor's shape; the engine only ever asks for none (0), which ShowCursor already covers.
intptr_t SetCursor(intptr_t cursor);
int GetCursorPos(POINT* point);
// Keeps the cursor inside the rectangle (screen coordinates); null frees it.
int ClipCursor(const RECT* rect);

}  // namespace tervalo::platform
