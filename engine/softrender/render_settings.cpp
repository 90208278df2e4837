// render_settings.cpp -- the renderer's settings record.
#include "engine/softrender/render_settings.h"

namespace tervalo {

SoftRenderSettings g_SoftRenderSettings = {BLEND_MODE_NONE, 0, DRAW_TINT_WHITE, RECT{0, 0, 0, 0}};

}  // namespace tervalo
