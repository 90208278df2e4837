// present.h -- showing the back screen in the main window, and the front-target timer that does it alone.
#pragma once

#include "engine/core/rect.h"
#include "engine/graphics/graphics.h"

namespace tervalo {

int PresentScreenRegion(const RECT* window_rect);
int PresentScreenWithSubBuffer();
// Draws over the whole screen under plain settings (no blend, white tint, no clip), put back afterwards:
// for what a present hook draws over the screen.
void DrawUnderPlainSettings(void (*draw)());
// The hardware half: the swap chain presents the back buffer (device_present.cpp).
int PresentDeviceScreen(const RECT* window_rect, const RECT& mapped, RECT source, RECT destination, bool emulating);

// Arms the 32 ms window timer that presents while the front screen is the draw target.
void ArmFrontTargetTimer();
void StopFrontTargetTimer();
void FrontTargetTimerProc();

}  // namespace tervalo
