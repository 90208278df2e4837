// tool_bar.h -- tool-bar windows shaped as the engine talks to them: buttons added and deleted by TB_* messages.
#pragma once

#include <cstdint>

#include "platform/window/window.h"

namespace tervalo::platform {

inline constexpr UINT TB_ADDBUTTONSA = 0x0414, TB_DELETEBUTTON = 0x0416, TB_BUTTONCOUNT = 0x0418;
inline constexpr uint8_t BTNS_BUTTON = 0x0, BTNS_SEP = 0x1;
inline constexpr uint8_t TBSTATE_ENABLED = 0x4;

struct TBBUTTON {
  int iBitmap;
  int idCommand;  // sent as WM_COMMAND to the parent when the button is clicked
  uint8_t fsState;
  uint8_t fsStyle;
  uintptr_t dwData;
  intptr_t iString;
};

// A tool bar along the top of `parent`'s client area, `height` pixels high and as wide as the client area; it
// fits itself to the parent's width again when it receives WM_SIZE. Neither backend draws it (SDL2 has no
// child windows); it is a window record with its buttons. Null without a live parent.
// TB_ADDBUTTONSA: wParam count, lParam TBBUTTON array -> 1. TB_DELETEBUTTON: wParam index -> 1, 0 when out
// of range. TB_BUTTONCOUNT -> the count.
HWND CreateToolBarWindow(HWND parent, int height);
// What a click on the button at `index` does: posts WM_COMMAND with its command id to the parent unless the
// button is a separator or not enabled. 1 / 0.
int ClickToolBarButton(HWND tool_bar, int index);

}  // namespace tervalo::platform
