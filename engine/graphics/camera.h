// camera.h -- the projection built from the draw state's camera settings, and the projection centre.
#pragma once

#include "engine/graphics/matrix.h"

namespace tervalo {

int SetProjectionCentre(float x, float y);
int SetNearFarPlanes(float near_z, float far_z);
int SetPerspectiveFov(float fov);
int SetCustomProjection(const Matrix4F* matrix);
void RebuildProjection();

}  // namespace tervalo
