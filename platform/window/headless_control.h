// headless_control.h -- what tests set on the headless window backend: the desktop and the cursor.
#pragma once

namespace tervalo::platform {

void SetHeadlessDesktop(int width, int height, int color_bits);
void SetHeadlessCursorPos(int x, int y);

}  // namespace tervalo::platform
