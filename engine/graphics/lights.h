// lights.h -- light handles, the default light, and packing the enabled lights into device light slots.
#pragma once

#include <cstdint>

#include "engine/graphics/matrix.h"
#include "platform/d3d9/d3d9_types.h"

namespace tervalo {

struct LightRecord {
  int check;
  int handle;
  platform::D3DLIGHT9 light;
  int device_index;  // -1: none
  int enabled;
  int changed;
};

int CreateLight();
int CreateDirectionalLight(const Vector3F* direction);
int DeleteLight(int light);
int DeleteAllLights();
int ApplyLightTable();
// The graphics reset makes the default light; the graphics end deletes it.
int CreateDefaultLight();
int DeleteDefaultLight();
const LightRecord* LookupLightRecord(int light);

}  // namespace tervalo
