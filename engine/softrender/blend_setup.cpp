// blend_setup.cpp -- picks the lookup-table rows a draw uses, once per draw.
#include "engine/image/render_tables.h"
#include "engine/softrender/pixel_rules.h"

namespace tervalo {

// The parameter is clamped to 0..255, so 300 becomes 255 and -5 becomes 0. The tint loses its top
// byte, and its rows are taken low byte first. mix_weight is param >> 2, in 0..63: for example 200
// gives 50.
BlendSetup MakeBlendSetup(int rule, int param, uint32_t tint) {
  BlendSetup b{};
  b.rule = rule;
  b.param = param < 0 ? 0 : (param > 255 ? 255 : param);
  b.param8 = static_cast<uint8_t>(b.param);
  b.tint = tint & 0xFFFFFFu;
  b.tint_white = b.tint == DRAW_TINT_WHITE;
  b.tint_rows[0] = ScaleRow(b.tint & 0xFF);
  b.tint_rows[1] = ScaleRow((b.tint >> 8) & 0xFF);
  b.tint_rows[2] = ScaleRow((b.tint >> 16) & 0xFF);
  b.scale_param = ScaleRow(b.param);
  b.signed_param = SignedScaleRow(b.param) + 255;
  b.mix_weight = static_cast<uint8_t>(b.param >> 2);
  b.graph_factor = BlendGraphFactorTable;
  return b;
}

}  // namespace tervalo
