// draw_state.h -- the one global record of the current draw settings, read by every drawing path.
#pragma once

#include <cstdint>

#include "engine/core/handle_table.h"
#include "engine/core/rect.h"
#include "engine/graphics/matrix.h"
#include "engine/softrender/render_settings.h"  // the blend modes and the tint the renderer shares

namespace tervalo {

enum TextureFilterMode : int {
  FILTER_MODE_NEAREST = 0,
  FILTER_MODE_BILINEAR = 1,
  FILTER_MODE_ANISOTROPIC = 2,
};

enum ProjectionKind : int {
  PROJECTION_PERSPECTIVE = 0,
  PROJECTION_ORTHOGRAPHIC = 1,
  PROJECTION_CUSTOM = 2,
};

struct FloatColor {
  float r, g, b, a;
};

// Laid out as the device's material record.
struct DrawMaterial {
  FloatColor diffuse;
  FloatColor ambient;
  FloatColor specular;
  FloatColor emissive;
  float power;
};

struct LightRecord;

constexpr int LIGHT_TABLE_SLOTS = 4096;

// Lights live in the draw state so that its reset can carry them over.
struct LightTable : HandleTable<LightRecord, HANDLE_KIND_LIGHT, LIGHT_TABLE_SLOTS> {
  int device_slot_count;
  int highest_device_index;
  int lights_changed;
  int lights_resend;
  int default_light;
};

// Settings for graphics made from now on.
struct NewGraphSettings {
  int color_bits;        // 0 follows the screen
  int drawable;
  int blank_alpha;
  int alpha_test;        // 1 after a reset
  int movie;
  int system_copy;
  int drawable_alpha;    // no setter
  int blend_image;       // no setter
  int software_only;
};

struct DrawState {
  int (*reload_callback)();                 // kept by the reset
  int draw_target;                          // DRAW_TARGET_FRONT (graphics_state.h) after the reset
  int draw_offset_x, draw_offset_y;
  RECT draw_area;                           // right and bottom exclusive, inside the target
  float draw_area_f[4];                     // left, top, right, bottom
  int target_width, target_height;
  float viewport_scale;                     // 1.0
  int projection_kind;                      // PROJECTION_PERSPECTIVE
  float near_plane, far_plane;              // 10.0, 10000.0
  float aspect_factor;                      // 1.0
  float field_of_view;                      // 1.0471976 (60 degrees)
  float ortho_size;                         // 1.0
  Matrix4F projection_source;               // identity
  int depth_2d[4];                          // Z enable, Z write, Z compare (4), depth bias
  int depth_3d[4];
  int fill_mode;                            // 3 = solid
  int cull_mode;                            // 0 = none
  int texture_address_u[8];                 // 3 = clamp
  int texture_address_v[8];
  int texture_address_w[8];
  int fog_enable;
  int fog_mode;                             // 3 = linear
  uint32_t fog_color;                       // 0xFFFFFFFF
  float fog_start, fog_end;                 // 0.0, 1500.0
  float vertex_depth_2d;                    // 0.2
  int texture_filter;                       // FILTER_MODE_NEAREST
  int max_anisotropy;                       // 1
  int blend_mode;                           // BLEND_MODE_NONE
  int blend_param;                          // 0..255
  int blend_graph;                          // -1 none
  int transition_param;                     // 0..255
  int transition_range;                     // 0..255
  int blend_graph_offset_x, blend_graph_offset_y;
  int specular_off;
  uint32_t draw_tint;                       // 0x00RRGGBB, DRAW_TINT_WHITE after the reset
  NewGraphSettings new_graph;
  int vertex_alpha_without_blend;
  int present_vsync[2];                     // kept
  int emulate_320x240;                      // kept
  uint32_t transparent_color;               // 0x00RRGGBB
  int transfer_transparency;                // 0 = the transparent colour is honoured
  int image_setting;
  int suppress;                             // kept, then cleared
  int empty_area;                           // 1 while the draw area has no pixels
  int world_sent;
  Matrix4F world;
  int view_sent;
  Matrix4F view;
  int projection_sent;
  Matrix4F projection;
  Matrix4F screen_viewport;
  Matrix4F clip_viewport;
  Matrix4F clip_viewport_inverse;
  int texture_transform_flag;
  Matrix4F texture_transform;
  int combined_valid;
  Matrix4F world_view_projection_screen;
  Matrix4F view_projection_screen;
  Matrix4F view_rotation_transposed;
  int lighting_off;                         // kept
  DrawMaterial material;                    // kept; default below
  int material_changed;                     // 1 after the reset
  int diffuse_from_material, specular_from_material;
  LightTable lights;                        // kept
  float projection_centre_x, projection_centre_y;
};

extern DrawState g_DrawState;

// Reset values the graphics reset writes (fields not listed reset to zero).
constexpr int DRAW_STATE_RESET_Z_COMPARE = 4;
constexpr int DRAW_STATE_RESET_FILL_MODE = 3;
constexpr int DRAW_STATE_RESET_TEXTURE_ADDRESS = 3;
constexpr int DRAW_STATE_RESET_FOG_MODE = 3;
constexpr uint32_t DRAW_STATE_RESET_FOG_COLOR = 0xFFFFFFFF;
constexpr float DRAW_STATE_RESET_FOG_END = 1500.0f;
constexpr float DRAW_STATE_RESET_VERTEX_DEPTH = 0.2f;
constexpr float DRAW_STATE_RESET_NEAR = 10.0f;
constexpr float DRAW_STATE_RESET_FAR = 10000.0f;
constexpr float DRAW_STATE_RESET_FIELD_OF_VIEW = 1.0471976f;
constexpr DrawMaterial DRAW_STATE_RESET_MATERIAL = {
    {0.8f, 0.8f, 0.8f, 1.0f}, {0.0f, 0.0f, 0.0f, 0.0f}, {0.8f, 0.8f, 0.8f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f},
    20.0f};

}  // namespace tervalo
