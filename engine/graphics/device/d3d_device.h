// d3d_device.h -- making and releasing the device, its depth buffer and the further device objects.
#pragma once

#include "engine/graphics/device/device_record.h"

namespace tervalo {

int CreateDirect3DObject();
int CreateGraphicsDevice();
int CreateDepthBuffer();
int CreateSubBackBuffer();
int EnsureSubBackBuffer();
int CreateMaxBrightnessVolumeTexture();
int CreateVertexDeclarations();
int ReleaseVertexDeclarations();
int RefreshDialogBoxModeOnDevice(int flag);  // the device's half, reached through its table
int SwitchDeviceDialogBoxMode(int flag);
platform::IDirect3DVertexBuffer9* CreateDeviceVertexBuffer(int length, int usage, int fvf, int pool);
platform::IDirect3DIndexBuffer9* CreateDeviceIndexBuffer(int length, int usage, int format, int pool);
void MaximizeColorBrightness(int r, int g, int b, int* out_r, int* out_g, int* out_b);
// Releases every device object the record holds (the graphics device release uses it).
void ReleaseDeviceObjects();

}  // namespace tervalo
