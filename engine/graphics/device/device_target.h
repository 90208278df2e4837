// device_target.h -- the draw target on the device: selection, clear, reading it back and copying from it.
#pragma once

#include "engine/core/rect.h"
#include "engine/graphics/graph_record.h"

namespace tervalo {

struct GraphImage;

// The surface of the selected draw target itself (never the mask screen).
platform::IDirect3DSurface9* DeviceTargetSurface();
int SelectDeviceDrawTarget(const GraphRecord* record);
int ClearDeviceDrawTarget(const RECT* rect);
int LockDeviceDrawTarget(const RECT* rect, GraphImage* image);
int UnlockDeviceDrawTarget();
int CopyDeviceDrawTargetToGraph(const RECT& rect, GraphRecord* record);

}  // namespace tervalo
