// image_state.cpp -- the images subsystem's one global state record.
#include "engine/image/image_state.h"
#include "engine/image/memimg.h"

namespace tervalo {

ImageState g_ImageState = {16, {}, 0, {}, 0, 0};

int GetMemImgScreenColorBits() { return g_ImageState.screen_color_bits; }

// Graphics calls this with its requested screen depth once it owns the screen mode.
void SetMemImgScreenColorBits(int bits) { g_ImageState.screen_color_bits = bits; }

}  // namespace tervalo
