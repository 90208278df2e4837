// menu_items.h -- the menu item list: reading a menu's items, collecting them once and naming a command by its id.
#pragma once

#include "platform/window/menu.h"

namespace tervalo {

// 0 read (the name in the system state's menu name buffer), 1 a separator, -1 failure.
int ReadMenuItemInfo(int position, platform::HMENU menu, platform::MENUITEMINFOA* info);
// Appends the menu's items, each sub-menu after its parent item; 0, or -1 when a menu cannot be read or the
// list is full (the items read so far stay).
int CollectMenuItems(platform::HMENU menu);
// The current name of the first listed item with the id into `buffer` (MENU_NAME_SIZE bytes); 0, or -1.
int LookUpMenuItemName(int id, char* buffer);
// Adds a chosen command id to the selected command list unless it is there or the list is full; 0, or -1
// when refused for a full list.
int RecordSelectedCommand(int id);
// Empties the menu item list and the selected command list.
void ClearMenuLists();

}  // namespace tervalo
