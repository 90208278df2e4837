// window_menu_test.cpp -- the menu, tool-bar and region stand-ins headless: items and texts, choosing an item,
// buttons and their commands, regions kept as data, and handles that are no longer live.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/backend.h"
#include "platform/gdi/brush.h"
#include "platform/window/menu.h"
#include "platform/window/region.h"
#include "platform/window/tool_bar.h"
#include "platform/window/window.h"
#include "tests/platform/headless_window_test.h"

using namespace tervalo::platform;

namespace {

LRESULT PlainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

class WindowMenuTest : public tervalo::platform::testing::HeadlessWindowTest {
 protected:
  // Each test gets a 320 x 200 window. The tool-bar width of 320 and the fill clipping below both
  // follow from that size.
  void SetUp() override { OpenWindow(PlainProc, "menu test", 0, 0, 320, 200); }
  // The one WM_COMMAND waiting, as its wParam; -1 when the queue holds none.
  static long long TakeCommand() {
    // Messages ahead of the first WM_COMMAND are removed and dropped. A long long return lets -1
    // stand apart from any command id.
    MSG message{};
    while (PeekMessageA(&message, nullptr, PM_REMOVE) != 0)
      if (message.message == WM_COMMAND) return static_cast<long long>(message.wParam);
    return -1;
  }
  // The query asks for type, id, state and sub-menu. cch carries the buffer size in and the copied
  // text length out.
  static MENUITEMINFOA TextQuery(char* buffer, UINT size) {
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_TYPE | MIIM_ID | MIIM_STATE | MIIM_SUBMENU;
    info.dwTypeData = buffer;
    info.cch = size;
    return info;
  }
};

TEST_F(WindowMenuTest, ItemsAreReadByPositionAndByIdWithTheirStatesAndSubMenus) {
  HMENU bar = CreateMenu();
  HMENU file = CreatePopupMenu();
  ASSERT_EQ(AppendMenuA(file, MF_STRING, 101, "Open"), 1);
  ASSERT_EQ(AppendMenuA(file, MF_SEPARATOR, 0, nullptr), 1);
  ASSERT_EQ(AppendMenuA(file, MF_STRING | MF_GRAYED | MF_CHECKED, 102, "Save"), 1);
  ASSERT_EQ(AppendMenuA(bar, MF_POPUP, reinterpret_cast<uintptr_t>(file), "File"), 1);
  ASSERT_EQ(AppendMenuA(bar, MF_STRING, 200, "Help"), 1);
  EXPECT_EQ(GetMenuItemCount(bar), 2);
  EXPECT_EQ(GetMenuItemCount(file), 3);

  char text[32];
  MENUITEMINFOA info = TextQuery(text, sizeof text);
  // A third argument of 1 addresses an item by position, and 0 addresses it by id. Position 0 of
  // the bar is the File pop-up, whose text has length 4.
  ASSERT_EQ(GetMenuItemInfoA(bar, 0, 1, &info), 1);
  EXPECT_EQ(info.hSubMenu, file);
  EXPECT_STREQ(text, "File");
  EXPECT_EQ(info.cch, 4u);
  info = TextQuery(text, sizeof text);
  ASSERT_EQ(GetMenuItemInfoA(file, 1, 1, &info), 1);
  EXPECT_EQ(info.fType, MFT_SEPARATOR);
  // By id the walk goes down into sub-menus.
  info = TextQuery(text, sizeof text);
  // Id 102 is not on the bar itself; the lookup finds it inside the File sub-menu.
  ASSERT_EQ(GetMenuItemInfoA(bar, 102, 0, &info), 1);
  EXPECT_STREQ(text, "Save");
  EXPECT_EQ(info.wID, 102u);
  EXPECT_EQ(info.fState, MFS_GRAYED | MFS_CHECKED);
  info = TextQuery(text, sizeof text);
  // Position 2 is past the bar's two items and id 999 exists nowhere, so both lookups fail with 0.
  EXPECT_EQ(GetMenuItemInfoA(bar, 2, 1, &info), 0);
  EXPECT_EQ(GetMenuItemInfoA(bar, 999, 0, &info), 0);

  MENUITEMINFOA change{};
  change.cbSize = sizeof change;
  change.fMask = MIIM_STRING;
  change.dwTypeData = const_cast<char*>("Open...");
  // Only MIIM_STRING is set, so only the text changes. Addressing by id through the bar reaches
  // the item in the sub-menu.
  ASSERT_EQ(SetMenuItemInfoA(bar, 101, 0, &change), 1);
  info = TextQuery(text, sizeof text);
  ASSERT_EQ(GetMenuItemInfoA(file, 0, 1, &info), 1);
  EXPECT_STREQ(text, "Open...");
  EXPECT_EQ(DestroyMenu(bar), 1);
  // Destroying the bar destroys its sub-menu too. A dead handle counts as -1.
  EXPECT_EQ(GetMenuItemCount(file), -1) << "sub-menus go with their menu";
}

TEST_F(WindowMenuTest, LongTextsAreCutToTheBufferNeverInsideADoubleByteCharacter) {
  // "ファイル" is four double-byte characters in the engine's character set.
  const std::string wide = "ファイル";
  ASSERT_EQ(wide.size(), 8u);
  struct Case {
    const char* text;
    UINT size;
    const char* expected;
  };
  // The size includes the terminator. "Open" in 4 keeps 3 bytes. The 8-byte text in 8 has room for
  // 7 bytes, but the 7th would split the fourth character, so 6 bytes are kept. A size of 2 leaves
  // room for one byte, half a character, so the result is empty.
  const Case cases[] = {
      {"Open", 5, "Open"},         {"Open", 4, "Ope"},          {"Open", 1, ""},
      {wide.c_str(), 9, wide.c_str()}, {wide.c_str(), 8, "ファイ"}, {wide.c_str(), 7, "ファイ"},
      {wide.c_str(), 2, ""},
  };
  for (const Case& c : cases) {
    HMENU menu = CreatePopupMenu();
    ASSERT_EQ(AppendMenuA(menu, MF_STRING, 7, c.text), 1);
    char buffer[16];
    // The buffer is filled with 'X' so that the byte at c.size shows whether the copy wrote past
    // the size given.
    std::memset(buffer, 'X', sizeof buffer);
    MENUITEMINFOA info = TextQuery(buffer, c.size);
    ASSERT_EQ(GetMenuItemInfoA(menu, 0, 1, &info), 1);
    EXPECT_STREQ(buffer, c.expected) << c.text << " in " << c.size;
    // cch reports the bytes actually copied, not the full text length.
    EXPECT_EQ(info.cch, std::strlen(c.expected));
    EXPECT_EQ(buffer[c.size], 'X') << "nothing written past the buffer";
    DestroyMenu(menu);
  }
  // Without a destination only the length comes back.
  HMENU menu = CreatePopupMenu();
  AppendMenuA(menu, MF_STRING, 7, "A much longer name");
  // With a null buffer and size 0, cch gives the whole length: "A much longer name" is 18 bytes.
  MENUITEMINFOA info = TextQuery(nullptr, 0);
  ASSERT_EQ(GetMenuItemInfoA(menu, 0, 1, &info), 1);
  EXPECT_EQ(info.cch, 18u);
  DestroyMenu(menu);
}

TEST_F(WindowMenuTest, DeadHandlesAndMenusInsideThemselvesAreRefused) {
  HMENU outer = CreateMenu();
  HMENU inner = CreatePopupMenu();
  ASSERT_EQ(AppendMenuA(outer, MF_POPUP, reinterpret_cast<uintptr_t>(inner), "Inner"), 1);
  // Putting outer under inner, or inner under itself, would make a menu contain itself, so both
  // appends return 0.
  EXPECT_EQ(AppendMenuA(inner, MF_POPUP, reinterpret_cast<uintptr_t>(outer), "Loop"), 0);
  EXPECT_EQ(AppendMenuA(inner, MF_POPUP, reinterpret_cast<uintptr_t>(inner), "Self"), 0);
  ASSERT_EQ(SetMenu(window_, outer), 1);
  EXPECT_EQ(GetMenu(window_), outer);
  // Destroying the window's menu detaches it, so DrawMenuBar then has no bar and returns 0. Every
  // later use of the dead handle fails.
  ASSERT_EQ(DestroyMenu(outer), 1);
  EXPECT_EQ(GetMenu(window_), nullptr) << "a destroyed menu is no longer the window's";
  EXPECT_EQ(DrawMenuBar(window_), 0);
  EXPECT_EQ(DestroyMenu(outer), 0);
  EXPECT_EQ(AppendMenuA(outer, MF_STRING, 1, "x"), 0);
  EXPECT_EQ(SetMenu(window_, outer), 0);
  MENUITEMINFOA info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_ID;
  EXPECT_EQ(GetMenuItemInfoA(outer, 0, 1, &info), 0);
  // A null menu handle counts as -1, the same as a dead one.
  EXPECT_EQ(GetMenuItemCount(nullptr), -1);
}

// However deep a chain of menus runs, a menu inserted below itself is refused, and items are found at
// any depth. Menus shared by several parents are walked once each, so a lattice of them stays cheap.
TEST_F(WindowMenuTest, LoopsAreRefusedAndItemsFoundAtAnyDepth) {
  constexpr int kDepth = 70;
  HMENU chain[kDepth];
  // Each of the 70 pop-ups holds the next as its only item, so the chain is 70 levels deep.
  for (int i = 0; i < kDepth; ++i) {
    chain[i] = CreatePopupMenu();
    if (i > 0) {
      ASSERT_EQ(AppendMenuA(chain[i - 1], MF_POPUP, reinterpret_cast<uintptr_t>(chain[i]), "Down"), 1);
    }
  }
  ASSERT_EQ(AppendMenuA(chain[kDepth - 1], MF_STRING, 700, "Deepest"), 1);
  // chain[0] and chain[1] are both above the last menu, so inserting either there would close a
  // loop. The count staying 1 shows nothing was added.
  EXPECT_EQ(AppendMenuA(chain[kDepth - 1], MF_POPUP, reinterpret_cast<uintptr_t>(chain[0]), "Loop"), 0);
  EXPECT_EQ(AppendMenuA(chain[kDepth - 1], MF_POPUP, reinterpret_cast<uintptr_t>(chain[1]), "Loop"), 0);
  EXPECT_EQ(GetMenuItemCount(chain[kDepth - 1]), 1);
  MENUITEMINFOA info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_ID;
  // The id search from the top must descend all 70 levels to find item 700.
  ASSERT_EQ(GetMenuItemInfoA(chain[0], 700, 0, &info), 1);
  EXPECT_EQ(info.wID, 700u);
  ASSERT_EQ(SetMenu(window_, chain[0]), 1);
  // The chosen item is found through the whole chain, and its id arrives as the WM_COMMAND wParam.
  EXPECT_EQ(ChooseMenuItem(window_, 700), 1);
  EXPECT_EQ(TakeCommand(), 700);
  // The menu is detached from the window before the chain is destroyed.
  SetMenu(window_, nullptr);
  EXPECT_EQ(DestroyMenu(chain[0]), 1);
  EXPECT_EQ(GetMenuItemCount(chain[kDepth - 1]), -1) << "the whole chain went with its top";

  // Each level holds two items leading to the same menu below: 2^64 paths, 65 menus.
  constexpr int kLevels = 65;
  HMENU lattice[kLevels];
  // The menus are built bottom-up so each child exists before its parent appends it twice. The
  // last level gets no items because i + 1 < kLevels fails there.
  for (int i = kLevels - 1; i >= 0; --i) {
    lattice[i] = CreatePopupMenu();
    for (int k = 0; k < 2 && i + 1 < kLevels; ++k) {
      ASSERT_EQ(AppendMenuA(lattice[i], MF_POPUP, reinterpret_cast<uintptr_t>(lattice[i + 1]), "Both"), 1);
    }
  }
  // Both the loop check and the failing search for 999 have to cover the whole lattice. They
  // finish only because each shared menu is visited once, not once per path.
  EXPECT_EQ(AppendMenuA(lattice[kLevels - 1], MF_POPUP, reinterpret_cast<uintptr_t>(lattice[0]), "Loop"), 0);
  EXPECT_EQ(GetMenuItemInfoA(lattice[0], 999, 0, &info), 0);
  // Every level goes with the top, even though each one is reached twice from its parent.
  EXPECT_EQ(DestroyMenu(lattice[0]), 1);
  EXPECT_EQ(GetMenuItemCount(lattice[kLevels - 1]), -1);
}

TEST_F(WindowMenuTest, ChoosingAnItemPostsItsCommandToTheWindowUnlessItIsGreyed) {
  HMENU bar = CreateMenu();
  HMENU game = CreatePopupMenu();
  AppendMenuA(game, MF_STRING, 301, "Start");
  AppendMenuA(game, MF_STRING | MF_GRAYED, 302, "Pause");
  AppendMenuA(bar, MF_POPUP, reinterpret_cast<uintptr_t>(game), "Game");
  // Without a menu bar on the window there is nothing to choose from, so the call fails even for a
  // valid id.
  EXPECT_EQ(ChooseMenuItem(window_, 301), 0) << "no menu bar yet";
  ASSERT_EQ(SetMenu(window_, bar), 1);
  EXPECT_EQ(ChooseMenuItem(window_, 301), 1);
  EXPECT_EQ(TakeCommand(), 301);
  // The greyed item 302 and the unknown id 999 are both refused, and TakeCommand returning -1
  // confirms that neither posted a command.
  EXPECT_EQ(ChooseMenuItem(window_, 302), 0);
  EXPECT_EQ(ChooseMenuItem(window_, 999), 0);
  EXPECT_EQ(TakeCommand(), -1);
  // Each DrawMenuBar call adds one to the window's draw count. The count is read first so that
  // earlier draws do not matter.
  int draws = CountMenuBarDraws(window_);
  EXPECT_EQ(DrawMenuBar(window_), 1);
  EXPECT_EQ(CountMenuBarDraws(window_), draws + 1);
  SetMenu(window_, nullptr);
  DestroyMenu(bar);
}

TEST_F(WindowMenuTest, ToolBarButtonsAreAddedClickedDeletedAndTheBarFitsItsParent) {
  // The tool bar is 24 high and takes its width, 320, from the parent window.
  HWND tool_bar = CreateToolBarWindow(window_, 24);
  ASSERT_NE(tool_bar, nullptr);
  RECT rect{};
  ASSERT_EQ(GetWindowRect(tool_bar, &rect), 1);
  EXPECT_EQ(rect.right - rect.left, 320);
  EXPECT_EQ(rect.bottom - rect.top, 24);
  // The third button has state 0, meaning not enabled, and the second is a separator; both ignore
  // clicks below.
  const TBBUTTON buttons[] = {{0, 1281, TBSTATE_ENABLED, BTNS_BUTTON, 0, 0},
                              {0, 0, TBSTATE_ENABLED, BTNS_SEP, 0, 0},
                              {0, 1283, 0, BTNS_BUTTON, 0, 0}};
  EXPECT_EQ(SendMessageA(tool_bar, TB_ADDBUTTONSA, 3, reinterpret_cast<LPARAM>(buttons)), 1);
  EXPECT_EQ(SendMessageA(tool_bar, TB_BUTTONCOUNT, 0, 0), 3);
  // Buttons are clicked by index, and a click posts that button's command id. Index 3 is past the
  // three buttons.
  EXPECT_EQ(ClickToolBarButton(tool_bar, 0), 1);
  EXPECT_EQ(TakeCommand(), 1281);
  EXPECT_EQ(ClickToolBarButton(tool_bar, 1), 0) << "a separator";
  EXPECT_EQ(ClickToolBarButton(tool_bar, 2), 0) << "not enabled";
  EXPECT_EQ(ClickToolBarButton(tool_bar, 3), 0);

  SetWindowPos(window_, HWND_TOP, 0, 0, 640, 200, SWP_NOZORDER);
  // Resizing the parent alone does not refit the bar. The WM_SIZE sent to it makes it take the new
  // width of 640.
  SendMessageA(tool_bar, WM_SIZE, SIZE_RESTORED, MakeLParam(640, 200));
  GetWindowRect(tool_bar, &rect);
  EXPECT_EQ(rect.right - rect.left, 640);

  // Deleting index 3, past the end, fails. Deleting index 0 leaves two buttons.
  EXPECT_EQ(SendMessageA(tool_bar, TB_DELETEBUTTON, 3, 0), 0);
  EXPECT_EQ(SendMessageA(tool_bar, TB_DELETEBUTTON, 0, 0), 1);
  EXPECT_EQ(SendMessageA(tool_bar, TB_BUTTONCOUNT, 0, 0), 2);
  EXPECT_EQ(DestroyWindow(tool_bar), 1);
  EXPECT_EQ(ClickToolBarButton(tool_bar, 0), 0);
  // A tool bar needs a parent window, so a null parent gives no bar.
  EXPECT_EQ(CreateToolBarWindow(nullptr, 24), nullptr);
}

TEST_F(WindowMenuTest, AWindowKeepsACopyOfItsRegion) {
  RECT rects[4];
  // -1 means the window has no region.
  EXPECT_EQ(GetWindowRgnRects(window_, rects, 4), -1);
  HRGN region = CreateRectRgn(0, 0, 100, 50);
  // The corners are given reversed and come back ordered as 120,100 to 200,150 (see rects[1]).
  HRGN second = CreateRectRgn(200, 150, 120, 100);  // corners in any order
  // Two disjoint rectangles joined with RGN_OR make a complex region. A mode value of 1 is
  // refused.
  EXPECT_EQ(CombineRgn(region, region, second, RGN_OR), COMPLEXREGION);
  EXPECT_EQ(CombineRgn(region, region, second, 1), REGION_ERROR);
  // Both regions are deleted after SetWindowRgn, yet the window still reports two rectangles, so
  // it holds its own copy.
  ASSERT_EQ(SetWindowRgn(window_, region, 0), 1);
  DeleteRgn(second);
  DeleteRgn(region);
  ASSERT_EQ(GetWindowRgnRects(window_, rects, 4), 2);
  EXPECT_EQ(rects[0].right, 100);
  EXPECT_EQ(rects[1].left, 120);
  EXPECT_EQ(rects[1].top, 100);
  EXPECT_EQ(rects[1].right, 200);
  // Only one rectangle fits the buffer, yet the return is the full count of 2.
  EXPECT_EQ(GetWindowRgnRects(window_, rects, 1), 2) << "the count, though only one was written";
  EXPECT_EQ(SetWindowRgn(window_, region, 0), 0) << "a deleted region";
  EXPECT_EQ(DeleteRgn(region), 0);
  // Passing null removes the window's region, so the next query gives -1 again.
  EXPECT_EQ(SetWindowRgn(window_, nullptr, 0), 1);
  EXPECT_EQ(GetWindowRgnRects(window_, rects, 4), -1);
}

TEST_F(WindowMenuTest, FillsAreCutToTheWindowAndSystemKeysFollowTheLock) {
  // MakeColorRef(10, 20, 30) packs red in the low byte and blue in the high byte: 0x1E140A.
  HBRUSH brush = CreateSolidBrush(MakeColorRef(10, 20, 30));
  // Here the window handle itself serves as the device context passed to FillRect.
  auto dc = reinterpret_cast<intptr_t>(window_);
  // The rectangle spills past the 320 x 200 window on three sides, and the fill is clipped to
  // 0,100 to 320,200.
  RECT wide{-5, 100, 400, 300};
  // The fill count is read first so the test works whatever earlier tests filled.
  int before = GetLastWindowFill().count;
  ASSERT_EQ(FillRect(dc, &wide, brush), 1);
  WindowFill fill = GetLastWindowFill();
  EXPECT_EQ(fill.count, before + 1);
  EXPECT_EQ(fill.window, window_);
  EXPECT_EQ(fill.color, 0x1E140Au);
  EXPECT_EQ(fill.rect.left, 0);
  EXPECT_EQ(fill.rect.top, 100);
  EXPECT_EQ(fill.rect.right, 320);
  EXPECT_EQ(fill.rect.bottom, 200);
  // A zero context is refused, and no fill is recorded.
  EXPECT_EQ(FillRect(0, &wide, brush), 0);
  DeleteBrush(brush);

  EXPECT_EQ(AreSystemKeysLocked(window_), 0);
  // The lock is kept per window and can be switched on and off. A null window is refused.
  EXPECT_EQ(LockSystemKeys(window_, 1), 1);
  EXPECT_EQ(AreSystemKeysLocked(window_), 1);
  EXPECT_EQ(LockSystemKeys(window_, 0), 1);
  EXPECT_EQ(AreSystemKeysLocked(window_), 0);
  EXPECT_EQ(LockSystemKeys(nullptr, 1), 0);
}

}  // namespace
