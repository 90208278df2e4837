// screen_info.h -- questions about the screen mode that any subsystem may ask.
#pragma once

namespace tervalo {

int GetScreenModeInfo(int* width, int* height, int* color_bits);
int GetScreenSizeOrDefault(int* width, int* height);
int GetScreenColorBits();
int SetPresentVSyncFlag(int flag);
int GetPresentVSyncFlag();
int SetEmulate320x240Flag(int flag);
int GetHardwareRenderingFlag();

}  // namespace tervalo
