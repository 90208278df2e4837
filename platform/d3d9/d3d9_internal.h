// d3d9_internal.h -- what the stand-in's files share: reference counting, the switches, the counters, the log.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_test.h"

namespace tervalo::platform::d3d9 {

const D3D9TestSwitches& Switches();
D3D9CallCounts& Counts();
std::atomic<int>& LiveObjects();
// One line to the debug output channel, prefixed with "d3d9: ".
void LogLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Reference counting for every object of the stand-in.
template <class Interface>
class RefCounted : public Interface {
 public:
  RefCounted() { ++LiveObjects(); }
  uint32_t AddRef() override { return ++references_; }
  uint32_t Release() override {
    uint32_t left = --references_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  ~RefCounted() override { --LiveObjects(); }

 private:
  uint32_t references_ = 1;
};

// Formats the device offers as textures, and those it can also render to.
bool IsTextureFormat(D3DFORMAT format);
bool IsRenderTargetFormat(D3DFORMAT format);
// Bytes per pixel of a plain format; 0 for formats the stand-in does not keep.
int BytesPerPixel(D3DFORMAT format);
// The desktop's format: R5G6B5 at 16 bits, else X8R8G8B8.
D3DFORMAT DesktopFormat();
D3DCAPS9 MakeCaps();

// Implemented by the device files.
HRESULT CreateGlDevice(HWND window, const D3DPRESENT_PARAMETERS& parameters, bool ex, IDirect3DDevice9Ex** device);
// Lost state of every live device; set by LoseD3D9Devices.
void LoseAllDevices();

}  // namespace tervalo::platform::d3d9
