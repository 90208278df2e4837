// soft_present.h -- showing the software screen in the main window.
#pragma once

#include "engine/core/rect.h"

namespace tervalo {

// The software half of PresentScreenRegion (present.cpp), reached through the software table.
int PresentSoftScreen(const RECT* window_rect, const RECT& mapped, RECT source, RECT destination, bool emulating);

}  // namespace tervalo
