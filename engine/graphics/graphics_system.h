// graphics_system.h -- starting and ending graphics, and the screen mode while the engine runs.
#pragma once

#include "engine/graphics/graphics.h"

namespace tervalo {

int StartGraphicsSystem();
int EndGraphicsSystem();
int SwitchScreenMode(int width, int height, int color_bits, int keep_emulation, int refresh);
int IsFullScreen();
int SetHardwareRenderingFlag(int flag);

}  // namespace tervalo
