// menu.h -- menus shaped as the engine calls them: items with ids, texts, states and sub-menus, set on a window.
#pragma once

#include <cstdint>

#include "platform/window/window.h"

namespace tervalo::platform {

struct MenuRecord;
using HMENU = MenuRecord*;

// AppendMenuA flags (MF_POPUP: the id argument is the sub-menu).
inline constexpr UINT MF_STRING = 0x0, MF_GRAYED = 0x1, MF_DISABLED = 0x2, MF_CHECKED = 0x8, MF_POPUP = 0x10,
                      MF_SEPARATOR = 0x800;
// What GetMenuItemInfoA fills, and the item types and states it reports.
inline constexpr UINT MIIM_STATE = 0x1, MIIM_ID = 0x2, MIIM_SUBMENU = 0x4, MIIM_TYPE = 0x10, MIIM_STRING = 0x40;
inline constexpr UINT MFT_STRING = 0x0, MFT_SEPARATOR = 0x800;
inline constexpr UINT MFS_ENABLED = 0x0, MFS_GRAYED = 0x3, MFS_CHECKED = 0x8;

struct MENUITEMINFOA {
  UINT cbSize;
  UINT fMask;
  UINT fType;
  UINT fState;
  UINT wID;
  HMENU hSubMenu;
  char* dwTypeData;  // the text's destination (GetMenuItemInfoA) or source (SetMenuItemInfoA)
  UINT cch;          // in: the destination's size in bytes; out: the bytes copied, without the terminator
};

HMENU CreateMenu();
HMENU CreatePopupMenu();
// Destroys the menu and its sub-menus. 0 for a handle that is not a live menu.
int DestroyMenu(HMENU menu);
// 1, or 0 for a dead menu, a dead or cyclic sub-menu.
int AppendMenuA(HMENU menu, UINT flags, uintptr_t id_or_sub_menu, const char* text);
// -1 for a handle that is not a live menu.
int GetMenuItemCount(HMENU menu);
// By position (by_position 1) or by the first item with the id, depth first. A text longer than cch - 1
// bytes is cut there (never inside a double-byte character). 0 when there is no such item.
int GetMenuItemInfoA(HMENU menu, UINT item, int by_position, MENUITEMINFOA* info);
// Changes the text (MIIM_STRING or MIIM_TYPE) and the state (MIIM_STATE) of an item.
int SetMenuItemInfoA(HMENU menu, UINT item, int by_position, const MENUITEMINFOA* info);

// The window's menu bar (null removes it). Neither backend draws it: SDL2 has no menu bar of its own.
int SetMenu(HWND window, HMENU menu);
HMENU GetMenu(HWND window);
int DrawMenuBar(HWND window);
// How often the window's menu bar was drawn (tests).
int CountMenuBarDraws(HWND window);
// What choosing an item does: posts WM_COMMAND with its id to the window whose menu bar holds it, unless the
// item is greyed. 0 when the window's menu has no such enabled item.
int ChooseMenuItem(HWND window, UINT id);

}  // namespace tervalo::platform
