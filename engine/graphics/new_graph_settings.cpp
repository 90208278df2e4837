// new_graph_settings.cpp -- the settings that shape every graphic made from now on, and the colour key.
#include "engine/graphics/draw_state.h"
#include "engine/graphics/graph_record.h"
#include "engine/graphics/graph_make.h"
#include "engine/graphics/screen_info.h"

namespace tervalo {

// Each setter writes one field of g_DrawState, mostly under new_graph, and returns 0 without
// checking the value. The matching getters read the same field back, so a value stays in force
// until it is set again. The movie flag has a getter only.
int SetNewGraphColorBits(int bits) {
  g_DrawState.new_graph.color_bits = bits;
  return 0;
}
int GetNewGraphColorBits() { return g_DrawState.new_graph.color_bits; }

int SetNewGraphDrawableFlag(int flag) {
  g_DrawState.new_graph.drawable = flag;
  return 0;
}
int GetNewGraphDrawableFlag() { return g_DrawState.new_graph.drawable; }

int SetNewGraphAlphaTestFlag(int flag) {
  g_DrawState.new_graph.alpha_test = flag;
  return 0;
}
int GetNewGraphAlphaTestFlag() { return g_DrawState.new_graph.alpha_test; }

int SetNewBlankGraphAlphaFlag(int flag) {
  g_DrawState.new_graph.blank_alpha = flag;
  return 0;
}
int GetNewBlankGraphAlphaFlag() { return g_DrawState.new_graph.blank_alpha; }

int SetNewGraphSystemCopyFlag(int flag) {
  g_DrawState.new_graph.system_copy = flag;
  return 0;
}
int GetNewGraphSystemCopyFlag() { return g_DrawState.new_graph.system_copy; }

// Stored inverted: a flag of 0 stores 1 in transfer_transparency, and any non-zero flag stores 0.
int SetTransferTransparencyFlag(int flag) {
  g_DrawState.transfer_transparency = flag == 0 ? 1 : 0;
  return 0;
}

int GetNewGraphMovieFlag() { return g_DrawState.new_graph.movie; }

// On an 8-bit screen nothing is stored and 0 is still returned. Otherwise each channel keeps its
// low byte and is packed as 0xRRGGBB, so 255, 0, 128 gives 0xFF0080, and a red of 256 would become
// 0.
int SetImageColorKey(int red, int green, int blue) {
  if (GetScreenColorBits() == 8) return 0;
  g_DrawState.transparent_color = (static_cast<uint32_t>(red & 0xFF) << 16) |
                                 (static_cast<uint32_t>(green & 0xFF) << 8) | static_cast<uint32_t>(blue & 0xFF);
  return 0;
}

}  // namespace tervalo
