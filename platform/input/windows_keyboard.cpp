// windows_keyboard.cpp -- GetKeyboardState: the keys held as virtual keys, with the mouse buttons.
#include <cstring>

#include "platform/input/input_source.h"
#include "platform/input/key_mapping.h"
#include "platform/input/windows_input.h"

namespace tervalo::platform {

int GetKeyboardState(uint8_t* state) {
  if (state == nullptr) return 0;
  std::memset(state, 0, 256);
  uint8_t down[SDL_NUM_SCANCODES];
  SourceReadKeys(down);
  for (int scancode = 0; scancode < SDL_NUM_SCANCODES; ++scancode) {
    if (!down[scancode]) continue;
    int virtual_key = ScancodeToVirtualKey(static_cast<SDL_Scancode>(scancode));
    if (virtual_key == 0) continue;
    state[virtual_key] = 0x80;
    // The sided keys also hold their shared key.
    if (virtual_key == VK_LSHIFT || virtual_key == VK_RSHIFT) state[VK_SHIFT] = 0x80;
    if (virtual_key == VK_LCONTROL || virtual_key == VK_RCONTROL) state[VK_CONTROL] = 0x80;
    if (virtual_key == VK_LMENU || virtual_key == VK_RMENU) state[VK_MENU] = 0x80;
  }
  uint32_t buttons = SourceMouseButtons();
  if (buttons & 1) state[VK_LBUTTON] = 0x80;
  if (buttons & 2) state[VK_RBUTTON] = 0x80;
  if (buttons & 4) state[VK_MBUTTON] = 0x80;
  return 1;
}

}  // namespace tervalo::platform
