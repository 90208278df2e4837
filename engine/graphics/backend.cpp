// backend.cpp -- the start of the device layer, where the path is chosen, and which path's table is in use.
#include "engine/graphics/backend.h"

#include "engine/core/system_state.h"
#include "engine/graphics/device/d3d_device.h"
#include "engine/graphics/device/device_state_cache.h"
#include "engine/graphics/device/shaders.h"
#include "engine/graphics/graphics_state.h"
#include "engine/graphics/renderer_choice.h"
#include "engine/graphics/soft/soft_screen.h"

namespace tervalo {

namespace {

// A device whose OpenGL is a software renderer is no hardware unless the device was asked for anyway.
bool DeviceIsAccepted() { return AcceptsDevice(platform::IsLastD3D9DeviceSoftwareRendered()); }

bool TryHardwareDevice() {
  if (IsWindowedOverChangedDisplay() && ChangeDisplayResolution() != 0) return false;
  if (CreateDirect3DObject() != 0 || CreateGraphicsDevice() != 0 || !DeviceIsAccepted() || CreateDepthBuffer() != 0) {
    return false;
  }
  UseBackend(DeviceBackend());
  SetupShaders();
  if (g_DeviceRoom.states.shaders_in_use != 0) {
    CreateVertexDeclarations();
    CreateMaxBrightnessVolumeTexture();
  }
  return true;
}

}  // namespace

int StartGraphicsDevice() {
  if (CreateDirectDrawObject() != 0) return -1;
  GraphicsState& s = g_GraphicsState;
  UseBackend(SoftBackend());
  // Only the renderer choice made before the window decides whether a device is tried at all.
  if (s.software_only == 0 && IsHardwareRendererWanted()) {
    if (TryHardwareDevice()) return 0;
    ReleaseBuiltInShaders();
    ReleaseDeviceObjects();
    UseBackend(SoftBackend());
  }
  if (IsWindowMode() == 0 && ChangeDisplayResolution() != 0) return -1;
  MeasureRefreshPeriod();
  return 0;
}


const GraphicsBackend& Backend() {
  const GraphicsBackend* backend = g_GraphicsState.backend;
  return backend != nullptr ? *backend : SoftBackend();
}

void UseBackend(const GraphicsBackend& backend) {
  g_GraphicsState.backend = &backend;
  g_GraphicsState.hardware_mode = backend.device;
}

}  // namespace tervalo
