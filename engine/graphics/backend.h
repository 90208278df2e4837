// backend.h -- the operations that differ between the device and the software screen: one table per path.
#pragma once

#include <cstdint>

#include "engine/core/rect.h"

namespace tervalo {

struct GraphImage;
struct GraphRecord;
struct Matrix4F;

// Chosen once when the device layer starts (renderer_choice.cpp); the common code calls through it
// instead of asking which path draws. The software entries for settings only the device takes do nothing.
struct GraphicsBackend {
  int device;                // 1 on the device path: what GraphicsState::hardware_mode reports

  // Start, end and rebuild.
  void (*prepare_screen)();                           // after the start: first device states / the screen image
  void (*release_before_rebuild)();                   // what a rebuild must let go of before the device goes
  int (*restore_after_rebuild)(int mode);             // what a rebuilt path needs back (mode as the rebuild's)
  int (*refresh_dialog_box_mode)(int flag);
  int (*switch_dialog_box_mode)(int flag);
  void (*reshow_after_activation)();
  // Drawing.
  bool (*has_target)();
  bool (*has_subtract_op)();                          // false: subtract is drawn as invert, add, invert
  int (*fill_rect)(int x1, int y1, int x2, int y2, uint32_t color);
  int (*outline_rect)(int x1, int y1, int x2, int y2, uint32_t color);

  // The draw target.
  void (*select_target)(GraphRecord* record);         // null: the back screen
  int (*clear_target)(const RECT* rect);
  int (*lock_target)(const RECT* rect, GraphImage* image);
  void (*unlock_target)();
  int (*copy_target_to_graph)(const RECT& rect, GraphRecord* record);
  void (*drop_target)(int graph);                     // the graphic about to be freed stops being drawn into

  // Stores of graphics.
  int (*make_store)(int graph, int width, int height, int alpha, int palette, int block_compression,
                    int mip_levels);

  // Presenting.
  void (*ready_present)();
  int (*present)(const RECT* window_rect, const RECT& mapped, RECT source, RECT destination, bool emulating);

  // The mask screen.
  void (*make_mask_screen)(int width, int height);
  void (*route_mask_screen)();                         // draws go to the mask screen or the target, as switched
  void (*begin_masked_draw)(RECT rect);
  void (*end_masked_draw)(RECT rect);

  // Draw settings the device keeps too.
  void (*flush_batch)();
  void (*refresh_vertex_color)();
  void (*send_texture_filter)(int mode);
  int (*attach_blend_graph)(GraphRecord* record);
  int (*send_draw_area)();
  void (*send_world)(const Matrix4F* matrix);
  void (*send_view)(const Matrix4F* matrix);
  void (*send_projection)();
  bool (*fog_mode_sent)(int mode);
  void (*send_fog_mode)(int mode);
  bool (*fog_color_sent)(uint32_t color);
  void (*send_fog_color)(uint32_t color);
  void (*send_fog_range)(float start, float end);
};

const GraphicsBackend& DeviceBackend();
const GraphicsBackend& SoftBackend();

// Starts the device layer: the device when the renderer choice wants it and it is accepted, else the
// software screen. The path's table is chosen here, once per start.
int StartGraphicsDevice();

// The path in use (the software one before any start).
const GraphicsBackend& Backend();
void UseBackend(const GraphicsBackend& backend);

}  // namespace tervalo
