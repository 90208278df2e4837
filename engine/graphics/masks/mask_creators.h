// mask_creators.h -- makers of masks that the engine itself never calls: they let tests reach the mask
// machinery (the engine's own operations only release masks and switch the mask screen).
#pragma once

#include <cstdint>

#include "engine/core/rect.h"

namespace tervalo {

// Sets the made flag and makes the mask screen; 0, or -1 before graphics start.
int CreateMaskScreen();
// A mask handle holding a zeroed width x height buffer; -1 when the size is not positive or the table is full.
int CreateMaskHandle(int width, int height);
// Writes `value` into the mask bytes under `rect` (clipped to the screen), and into the mask texture in
// hardware mode; -1 without a mask screen.
int FillMaskBytes(const RECT& rect, uint8_t value);
// The reversal word: 1 inverts the meaning of the mask bytes.
int SetMaskReversal(int word);

}  // namespace tervalo
