// screen_info.cpp -- the screen-mode questions answered from the graphics state record.
#include "engine/graphics/screen_info.h"

#include "engine/graphics/graphics_state.h"

namespace tervalo {

// Answers screen-mode questions from g_GraphicsState, using 640 x 480 and 16 bits wherever a size
// or depth is still zero. Either 320 x 240 flag makes GetScreenModeInfo report 320 x 240.
// IsEmulating320x240 also requires the real screen to be 640 x 480. The vsync and hardware flags
// are kept inverted, as present_unpaced and software_only, and turned back when read.
bool IsDeviceRendering() { return g_GraphicsState.hardware_mode != 0; }

int GetScreenModeInfo(int* width, int* height, int* color_bits) {
  const GraphicsState& s = g_GraphicsState;
  bool emulated = s.emulate_320x240 != 0 || s.emulate_320x240_setting != 0;
  if (width != nullptr) *width = emulated ? 320 : s.screen_width;
  if (height != nullptr) *height = emulated ? 240 : s.screen_height;
  if (color_bits != nullptr) *color_bits = s.screen_color_bits;
  return 0;
}

bool IsEmulating320x240() {
  const GraphicsState& s = g_GraphicsState;
  return (s.emulate_320x240 != 0 || s.emulate_320x240_setting != 0) && s.screen_width == 640 &&
         s.screen_height == 480;
}

int GetScreenSizeOrDefault(int* width, int* height) {
  if (width != nullptr) *width = g_GraphicsState.screen_width != 0 ? g_GraphicsState.screen_width : 640;
  if (height != nullptr) *height = g_GraphicsState.screen_height != 0 ? g_GraphicsState.screen_height : 480;
  return 0;
}

int GetScreenColorBits() { return g_GraphicsState.screen_color_bits != 0 ? g_GraphicsState.screen_color_bits : 16; }

int SetPresentVSyncFlag(int flag) {
  // Any non-zero flag stores 0, so GetPresentVSyncFlag reads it back as 1, not as the value given.
  g_GraphicsState.present_unpaced = flag == 0 ? 1 : 0;
  return 0;
}

int GetPresentVSyncFlag() { return g_GraphicsState.present_unpaced == 0 ? 1 : 0; }

int SetEmulate320x240Flag(int flag) {
  g_GraphicsState.emulate_320x240_setting = flag;
  return 0;
}

int GetHardwareRenderingFlag() { return g_GraphicsState.software_only == 0 ? 1 : 0; }

}  // namespace tervalo
