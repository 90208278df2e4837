// menu.cpp -- menus as records: items with ids, texts, states and sub-menus; a window's menu bar is only data.
#include "platform/window/menu.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/window/live_records.h"
#include "platform/window/window_backend.h"

namespace tervalo::platform {

struct MenuItem {
  UINT type;   // MFT_STRING or MFT_SEPARATOR
  UINT state;  // MFS_*
  UINT id;
  HMENU sub_menu;
  std::string text;  // engine character set
};

struct MenuRecord {
  std::vector<MenuItem> items;
};

namespace {

std::recursive_mutex g_menu_mutex;
LiveRecords<MenuRecord> g_menus;

MenuRecord* LiveMenu(HMENU menu) { return FindLiveRecord(g_menus, menu); }

HMENU NewMenu() {
  std::lock_guard<std::recursive_mutex> lock(g_menu_mutex);
  return AddLiveRecord(g_menus, std::make_unique<MenuRecord>());
}

// The first item below `menu`, depth first in item order, that `match` accepts; null when none does. A
// menu may sit under several parents: each is walked once, so any depth and any sharing stay cheap.
template <typename Match>
MenuItem* WalkItems(HMENU menu, Match match) {
  if (LiveMenu(menu) == nullptr) return nullptr;
  struct Frame {
    HMENU menu;
    size_t next;
  };
  std::vector<Frame> path{{menu, 0}};
  std::unordered_set<HMENU> seen{menu};
  while (!path.empty()) {
    Frame& frame = path.back();
    if (frame.next == frame.menu->items.size()) {
      path.pop_back();
      continue;
    }
    MenuItem& item = frame.menu->items[frame.next++];
    if (match(item)) return &item;
    HMENU sub_menu = item.sub_menu;
    if (LiveMenu(sub_menu) != nullptr && seen.insert(sub_menu).second) path.push_back({sub_menu, 0});
  }
  return nullptr;
}

// True when `inner` is `menu` or lies somewhere below it.
bool Contains(HMENU menu, HMENU inner) {
  return menu == inner || WalkItems(menu, [&](const MenuItem& item) { return item.sub_menu == inner; }) != nullptr;
}

MenuItem* FindById(HMENU menu, UINT id) {
  return WalkItems(menu, [&](const MenuItem& item) {
    return item.type != MFT_SEPARATOR && item.sub_menu == nullptr && item.id == id;
  });
}

MenuItem* FindItem(HMENU menu, UINT item, int by_position) {
  MenuRecord* record = LiveMenu(menu);
  if (record == nullptr) return nullptr;
  if (by_position != 0) return item < record->items.size() ? &record->items[item] : nullptr;
  return FindById(menu, item);
}

bool IsShiftJisLead(unsigned char byte) { return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC); }

// Copies as much of `text` as fits in `size` bytes with its terminator, never half a double-byte character.
UINT CopyClipped(const std::string& text, char* destination, UINT size) {
  size_t limit = std::min<size_t>(text.size(), size - 1);
  size_t length = 0;
  while (length < limit) {
    size_t step = IsShiftJisLead(static_cast<unsigned char>(text[length])) && length + 1 < text.size() ? 2 : 1;
    if (length + step > limit) break;
    length += step;
  }
  std::memcpy(destination, text.data(), length);
  destination[length] = '\0';
  return static_cast<UINT>(length);
}

}  // namespace

HMENU CreateMenu() { return NewMenu(); }
HMENU CreatePopupMenu() { return NewMenu(); }

int DestroyMenu(HMENU menu) {
  std::lock_guard<std::recursive_mutex> lock(g_menu_mutex);
  if (LiveMenu(menu) == nullptr) return 0;
  // A list of menus still to go, not recursion: a chain may run deeper than the stack.
  std::vector<HMENU> doomed{menu};
  while (!doomed.empty()) {
    HMENU next = doomed.back();
    doomed.pop_back();
    if (LiveMenu(next) == nullptr) continue;  // shared, and already gone
    for (const MenuItem& item : next->items)
      if (item.sub_menu != nullptr) doomed.push_back(item.sub_menu);
    DropLiveRecord(g_menus, next);
  }
  return 1;
}

int AppendMenuA(HMENU menu, UINT flags, uintptr_t id_or_sub_menu, const char* text) {
  std::lock_guard<std::recursive_mutex> lock(g_menu_mutex);
  MenuRecord* record = LiveMenu(menu);
  if (record == nullptr) return 0;
  MenuItem item{MFT_STRING, MFS_ENABLED, 0, nullptr, text != nullptr ? text : ""};
  if ((flags & MF_SEPARATOR) != 0) {
    item.type = MFT_SEPARATOR;
    item.text.clear();
  }
  if ((flags & (MF_GRAYED | MF_DISABLED)) != 0) item.state |= MFS_GRAYED;
  if ((flags & MF_CHECKED) != 0) item.state |= MFS_CHECKED;
  if ((flags & MF_POPUP) != 0) {
    auto sub_menu = reinterpret_cast<HMENU>(id_or_sub_menu);
    // A menu inside itself would make every walk over it endless.
    if (LiveMenu(sub_menu) == nullptr || Contains(sub_menu, menu)) return 0;
    item.sub_menu = sub_menu;
  } else {
    item.id = static_cast<UINT>(id_or_sub_menu & 0xFFFF);
  }
  record->items.push_back(std::move(item));
  return 1;
}

int GetMenuItemCount(HMENU menu) {
  std::lock_guard<std::recursive_mutex> lock(g_menu_mutex);
  MenuRecord* record = LiveMenu(menu);
  return record != nullptr ? static_cast<int>(record->items.size()) : -1;
}

int GetMenuItemInfoA(HMENU menu, UINT item, int by_position, MENUITEMINFOA* info) {
  if (info == nullptr || info->cbSize != sizeof(MENUITEMINFOA)) return 0;
  std::lock_guard<std::recursive_mutex> lock(g_menu_mutex);
  const MenuItem* found = FindItem(menu, item, by_position);
  if (found == nullptr) return 0;
  if ((info->fMask & MIIM_STATE) != 0) info->fState = found->state;
  if ((info->fMask & MIIM_ID) != 0) info->wID = found->id;
  if ((info->fMask & MIIM_SUBMENU) != 0) info->hSubMenu = found->sub_menu;
  if ((info->fMask & MIIM_TYPE) != 0) info->fType = found->type;
  if ((info->fMask & (MIIM_TYPE | MIIM_STRING)) != 0 && found->type != MFT_SEPARATOR) {
    // Without a destination only the length is told.
    if (info->dwTypeData == nullptr || info->cch == 0) {
      info->cch = static_cast<UINT>(found->text.size());
    } else {
      info->cch = CopyClipped(found->text, info->dwTypeData, info->cch);
    }
  }
  return 1;
}

int SetMenuItemInfoA(HMENU menu, UINT item, int by_position, const MENUITEMINFOA* info) {
  if (info == nullptr || info->cbSize != sizeof(MENUITEMINFOA)) return 0;
  std::lock_guard<std::recursive_mutex> lock(g_menu_mutex);
  MenuItem* found = FindItem(menu, item, by_position);
  if (found == nullptr) return 0;
  if ((info->fMask & (MIIM_TYPE | MIIM_STRING)) != 0 && found->type != MFT_SEPARATOR)
    found->text = info->dwTypeData != nullptr ? info->dwTypeData : "";
  if ((info->fMask & MIIM_STATE) != 0) found->state = info->fState;
  return 1;
}

int SetMenu(HWND window, HMENU menu) {
  if (IsWindow(window) == 0) return 0;
  std::lock_guard<std::recursive_mutex> lock(g_menu_mutex);
  if (menu != nullptr && LiveMenu(menu) == nullptr) return 0;
  window->menu = menu;
  return 1;
}

HMENU GetMenu(HWND window) {
  if (IsWindow(window) == 0) return nullptr;
  std::lock_guard<std::recursive_mutex> lock(g_menu_mutex);
  return LiveMenu(window->menu);
}

int DrawMenuBar(HWND window) {
  if (GetMenu(window) == nullptr) return 0;
  ++window->menu_bar_draws;
  return 1;
}

int CountMenuBarDraws(HWND window) { return IsWindow(window) != 0 ? window->menu_bar_draws : 0; }

int ChooseMenuItem(HWND window, UINT id) {
  HMENU menu = GetMenu(window);
  std::lock_guard<std::recursive_mutex> lock(g_menu_mutex);
  const MenuItem* item = FindById(menu, id);
  if (item == nullptr || (item->state & MFS_GRAYED) != 0) return 0;
  return PostMessageA(window, WM_COMMAND, id & 0xFFFF, 0);
}

}  // namespace tervalo::platform
