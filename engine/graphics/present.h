// present.h -- showing the back screen in the main window, and the front-target timer that does it alone.
#pragma once

#include "engine/core/rect.h"

namespace tervalo {

int PresentScreenRegion(const RECT* window_rect);
int PresentScreen();
int PresentScreenWithSubBuffer();

// Arms the 32 ms window timer that presents while the front screen is the draw target.
void ArmFrontTargetTimer();
void StopFrontTargetTimer();
void FrontTargetTimerProc();

}  // namespace tervalo
