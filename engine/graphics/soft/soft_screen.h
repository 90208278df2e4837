// soft_screen.h -- starting the device layer: the software screen, the DirectDraw object, flip pacing.
#pragma once

#include "platform/ddraw/direct_draw.h"

namespace tervalo {

int StartGraphicsDevice();
int CreateSoftwarePrimaryImage();
int ReleaseGraphicsDevice();
int CreateDirectDrawObject();
platform::DirectDraw7* GetDirectDrawObject();
int MeasureRefreshPeriod();
void WaitForFlipPacing();
int ChangeDisplayResolution();
void ReleaseSoftwareScreenImages();

}  // namespace tervalo
