// image_state.cpp -- the images subsystem's one global state record.
#include "engine/image/image_state.h"

namespace tervalo {

ImageState g_ImageState = {{}, 0, {}, nullptr};

}  // namespace tervalo
