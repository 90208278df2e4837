// menu_items.cpp -- the menu item list: reading a menu's items, collecting them once and naming a command by its id.
#include "engine/core/menu_items.h"

#include <cstring>

#include "engine/core/log.h"
#include "engine/core/system_state.h"

namespace tervalo {
namespace {

using namespace platform;

// Whether the menu is in use: the program has one and it has not been destroyed.
bool MenuInUse() { return g_SystemState.settings.menu_used != 0 && g_SystemState.settings.menu != nullptr; }

}  // namespace

int ReadMenuItemInfo(int position, HMENU menu, MENUITEMINFOA* info) {
  if (info == nullptr || position < 0) return -1;
  *info = MENUITEMINFOA{};
  info->cbSize = sizeof(MENUITEMINFOA);
  info->fMask = MIIM_TYPE;
  if (GetMenuItemInfoA(menu, static_cast<UINT>(position), 1, info) == 0) return -1;
  if ((info->fType & MFT_SEPARATOR) != 0) return 1;
  *info = MENUITEMINFOA{};
  info->cbSize = sizeof(MENUITEMINFOA);
  info->fMask = MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_TYPE;
  // The buffer's size goes with it, so a longer name is cut to fit.
  char* name = g_SystemState.run.menu_name;
  name[0] = '\0';
  info->dwTypeData = name;
  info->cch = MENU_NAME_SIZE;
  return GetMenuItemInfoA(menu, static_cast<UINT>(position), 1, info) != 0 ? 0 : -1;
}

int CollectMenuItems(HMENU menu) {
  WindowRunState& run = g_SystemState.run;
  int count = GetMenuItemCount(menu);
  if (count < 0) return -1;
  for (int position = 0; position < count; ++position) {
    MENUITEMINFOA info{};
    int read = ReadMenuItemInfo(position, menu, &info);
    if (read == -1) return -1;
    if (read == 1) continue;
    if (run.menu_item_count >= MENU_ITEM_LIMIT) {
      WriteLogFormat("メニュー項目が多すぎます(最大 %d 個)", MENU_ITEM_LIMIT);
      return -1;
    }
    MenuItemEntry& entry = run.menu_items[run.menu_item_count++];
    entry.menu = menu;
    entry.position = static_cast<uint16_t>(position);
    entry.id = static_cast<uint16_t>(info.wID);
    std::memcpy(entry.name, run.menu_name, MENU_NAME_SIZE);
    if (info.hSubMenu != nullptr && CollectMenuItems(info.hSubMenu) == -1) return -1;
  }
  return 0;
}

int LookUpMenuItemName(int id, char* buffer) {
  if (!MenuInUse() || buffer == nullptr) return -1;
  const WindowRunState& run = g_SystemState.run;
  for (int i = 0; i < run.menu_item_count; ++i) {
    const MenuItemEntry& entry = run.menu_items[i];
    if (entry.id != static_cast<uint16_t>(id)) continue;
    // Read again: the item's name may have changed since it was collected.
    MENUITEMINFOA info{};
    if (ReadMenuItemInfo(entry.position, entry.menu, &info) != 0) return -1;
    std::memcpy(buffer, run.menu_name, MENU_NAME_SIZE);
    return 0;
  }
  return -1;
}

int RecordSelectedCommand(int id) {
  WindowRunState& run = g_SystemState.run;
  for (int i = 0; i < run.selected_command_count; ++i)
    if (run.selected_commands[i] == id) return 0;
  if (run.selected_command_count >= SELECTED_COMMAND_LIMIT) return -1;
  run.selected_commands[run.selected_command_count++] = id;
  return 0;
}

void ClearMenuLists() {
  WindowRunState& run = g_SystemState.run;
  run.menu_item_count = 0;
  run.selected_command_count = 0;
}

}  // namespace tervalo
