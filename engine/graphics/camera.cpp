// camera.cpp -- projection kinds, near and far planes, and where the projection centre falls on the target.
#include "engine/graphics/camera.h"

#include "engine/graphics/draw_settings.h"
#include "engine/graphics/draw_state.h"

namespace tervalo {

// Camera setters store their values in g_DrawState and then re-derive the matrices from them. The
// projection centre builds a viewport matrix over the target's scaled size. Field of view, near
// and far planes, and a custom matrix each rebuild the projection through RebuildProjection.
// RebuildProjection regenerates a perspective or orthographic matrix from the state unless a
// custom one is set, and then sends it.
int SetProjectionCentre(float x, float y) {
  DrawState& s = g_DrawState;
  s.projection_centre_x = x;
  s.projection_centre_y = y;
  Matrix4F viewport;
  // Example: a 640×480 target with viewport_scale 2 passes 1280×960 around the centre.
  MatViewport(&viewport, x, y, static_cast<float>(s.target_width) * s.viewport_scale,
              static_cast<float>(s.target_height) * s.viewport_scale);
  SetScreenViewportMatrix(&viewport);
  return 0;
}

int SetNearFarPlanes(float near_z, float far_z) {
  g_DrawState.near_plane = near_z;
  g_DrawState.far_plane = far_z;
  RebuildProjection();
  return 0;
}

int SetPerspectiveFov(float fov) {
  g_DrawState.projection_kind = PROJECTION_PERSPECTIVE;
  g_DrawState.field_of_view = fov;
  RebuildProjection();
  return 0;
}

int SetCustomProjection(const Matrix4F* matrix) {
  g_DrawState.projection_kind = PROJECTION_CUSTOM;
  g_DrawState.projection_source = *matrix;
  RebuildProjection();
  return 0;
}

void RebuildProjection() {
  DrawState& s = g_DrawState;
  // A custom matrix is sent as stored and is not rebuilt from the planes.
  if (s.projection_kind != PROJECTION_CUSTOM) {
    float aspect = s.target_width != 0
                       ? static_cast<float>(s.target_height) / static_cast<float>(s.target_width) * s.aspect_factor
                       : s.aspect_factor;
    if (s.projection_kind == PROJECTION_PERSPECTIVE) {
      MatPerspectiveFov(&s.projection_source, s.field_of_view, s.near_plane, s.far_plane, aspect);
    } else {
      MatOrtho(&s.projection_source, s.ortho_size, s.near_plane, s.far_plane, aspect);
    }
  }
  Matrix4F source = s.projection_source;
  SetProjectionMatrix(&source);
}

}  // namespace tervalo
