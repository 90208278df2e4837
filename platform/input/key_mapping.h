// key_mapping.h -- SDL scan codes to the engine's key codes and to virtual keys (Japanese layout).
#pragma once

#include <SDL_scancode.h>

namespace tervalo::platform {

// The key code of a scan code, or 0 for a key without one.
int ScancodeToKeyCode(SDL_Scancode scancode);
// The first scan code that gives `key_code`, or SDL_SCANCODE_UNKNOWN.
SDL_Scancode KeyCodeToScancode(int key_code);
// The virtual key of a scan code, or 0.
int ScancodeToVirtualKey(SDL_Scancode scancode);

}  // namespace tervalo::platform
