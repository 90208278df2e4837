// soft_screen.h -- the software screen, the DirectDraw object, flip pacing, and releasing the device layer.
#pragma once

#include "platform/ddraw/direct_draw.h"

namespace tervalo {

int CreateSoftwarePrimaryImage();
int ReleaseGraphicsDevice();
int CreateDirectDrawObject();
platform::DirectDraw7* GetDirectDrawObject();
platform::DDCAPS* ZeroDirectDrawCaps(platform::DDCAPS* caps);  // zero-filled for a caller to hand on; null stays null
int MeasureRefreshPeriod();
void WaitForFlipPacing();
int ChangeDisplayResolution();
void ReleaseSoftwareScreenImages();
int RestoreSoftScreenAfterRebuild(int mode);

}  // namespace tervalo
