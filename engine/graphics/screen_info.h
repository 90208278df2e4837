// screen_info.h -- questions about the screen mode that any subsystem may ask.
#pragma once

namespace tervalo {

// Whether the device draws (the software screen otherwise): for what only the device has, such as models
// and the text texture cache, which the path's table does not cover.
bool IsDeviceRendering();

int GetScreenModeInfo(int* width, int* height, int* color_bits);
// A 640 x 480 screen showing its top-left 320 x 240 doubled: how a full-screen 320 x 240 runs.
bool IsEmulating320x240();
int GetScreenSizeOrDefault(int* width, int* height);
int GetScreenColorBits();
int SetPresentVSyncFlag(int flag);
int GetPresentVSyncFlag();
int SetEmulate320x240Flag(int flag);
int GetHardwareRenderingFlag();

}  // namespace tervalo
