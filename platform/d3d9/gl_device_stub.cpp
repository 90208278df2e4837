// gl_device_stub.cpp -- device creation before the OpenGL device exists: always refused.
#include "platform/d3d9/d3d9_internal.h"

namespace tervalo::platform::d3d9 {

HRESULT CreateGlDevice(HWND, const D3DPRESENT_PARAMETERS&, bool, IDirect3DDevice9Ex** device) {
  *device = nullptr;
  LogLine("no OpenGL device yet");
  return D3DERR_NOTAVAILABLE;
}

void LoseAllDevices() {}

}  // namespace tervalo::platform::d3d9
