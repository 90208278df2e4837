// device_record.h -- what graphics keeps of the device: its objects, capabilities and chosen formats.
#pragma once

#include <cstdint>

namespace tervalo {

// Device format numbers the engine names.
enum : int {
  D3DFMT_UNKNOWN = 0,
  D3DFMT_R8G8B8 = 20,
  D3DFMT_A8R8G8B8 = 21,
  D3DFMT_X8R8G8B8 = 22,
  D3DFMT_R5G6B5 = 23,
  D3DFMT_X1R5G5B5 = 24,
  D3DFMT_A1R5G5B5 = 25,
  D3DFMT_A4R4G4B4 = 26,
  D3DFMT_D16 = 80,
  D3DFMT_D32 = 71,
  D3DFMT_D24X8 = 77,
};

struct DeviceRecord {
  int max_texture_width;
  int max_texture_height;
  int max_texture_size;       // the smaller of the two; 0 until a device reports them
};

extern DeviceRecord g_DeviceRecord;

}  // namespace tervalo
