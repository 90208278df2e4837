// draw_state.cpp -- the storage of the global draw settings record.
#include "engine/graphics/draw_state.h"

namespace tervalo {

DrawState g_DrawState;

}  // namespace tervalo
