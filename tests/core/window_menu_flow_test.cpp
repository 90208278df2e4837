// window_menu_flow_test.cpp -- the main window's menu bar, tool bar, region, background and system keys: a chosen
// item arrives as WM_COMMAND and is named and listed; buttons are clicked; everything goes with the window.
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/main_window.h"
#include "engine/core/menu_items.h"
#include "engine/core/window_creators.h"
#include "engine/core/window_mode.h"
#include "engine/input/input_state.h"
#include "engine_fixture.h"
#include "platform/gdi/brush.h"
#include "platform/window/menu.h"
#include "platform/window/region.h"
#include "platform/window/tool_bar.h"

using namespace tervalo;
namespace pf = tervalo::platform;

namespace {

// These record what the two menu callbacks hear; SetUp clears them so each test starts empty.
std::vector<pf::WPARAM> g_by_id;
std::vector<std::pair<std::string, int>> g_by_name;

void RecordById(pf::WPARAM wParam) { g_by_id.push_back(wParam); }
void RecordByName(const char* name, int id) { g_by_name.emplace_back(name, id); }

class WindowMenuFlowTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    g_by_id.clear();
    g_by_name.clear();
  }
  void TearDown() override {
    EngineTest::TearDown();
    // The tests move the headless cursor, and putting it back at (0, 0) keeps the next test's
    // mouse position known.
    pf::SetHeadlessCursorPos(0, 0);
  }
  // File (Open 101, a separator, Save 102) and Help 200.
  static pf::HMENU MakeMenuBar() {
    pf::HMENU bar = pf::CreateMenu();
    pf::HMENU file = pf::CreatePopupMenu();
    pf::AppendMenuA(file, pf::MF_STRING, 101, "Open");
    pf::AppendMenuA(file, pf::MF_SEPARATOR, 0, nullptr);
    pf::AppendMenuA(file, pf::MF_STRING, 102, "Save");
    pf::AppendMenuA(bar, pf::MF_POPUP, reinterpret_cast<uintptr_t>(file), "File");
    pf::AppendMenuA(bar, pf::MF_STRING, 200, "Help");
    return bar;
  }
  void StartWithMenu(pf::HMENU menu) {
    // The menu and both callbacks are set before StartUpEngine, because the window takes its menu
    // bar and items are collected when it is made.
    SetMainWindowMenu(menu);
    g_SystemState.settings.menu_command_by_id = RecordById;
    g_SystemState.settings.menu_command_by_name = RecordByName;
    ASSERT_EQ(StartUpEngine(), 0);
  }
  static void Pump() {
    // Runs several frames so that queued commands are handled before the checks.
    for (int i = 0; i < 4; ++i) ProcessFrameEvents();
  }
  static std::vector<int> SelectedCommands() {
    // Copies the selected command list out of the run state.
    return std::vector<int>(Run().selected_commands, Run().selected_commands + Run().selected_command_count);
  }
};

TEST_F(WindowMenuFlowTest, ItemsAreCollectedDepthFirstAtCreationAndNamedAsTheyAreNow) {
  pf::HMENU bar = MakeMenuBar();
  StartWithMenu(bar);
  EXPECT_EQ(pf::GetMenu(GetMainHwnd()), bar) << "a window-mode window is made with its menu bar";
  struct Expected {
    int id;
    const char* name;
    int position;
  };
  // Items are collected depth-first, and the popup "File" itself is listed with id 0. Position
  // counts within an item's own menu, separators included, so "Save" is at 2 although the
  // separator is not listed.
  const Expected expected[] = {{0, "File", 0}, {101, "Open", 0}, {102, "Save", 2}, {200, "Help", 1}};
  ASSERT_EQ(Run().menu_item_count, 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(Run().menu_items[i].id, expected[i].id);
    EXPECT_STREQ(Run().menu_items[i].name, expected[i].name);
    EXPECT_EQ(Run().menu_items[i].position, expected[i].position);
  }
  char name[MENU_NAME_SIZE];
  ASSERT_EQ(LookUpMenuItemName(102, name), 0);
  EXPECT_STREQ(name, "Save");
  pf::MENUITEMINFOA change{};
  change.cbSize = sizeof change;
  change.fMask = pf::MIIM_STRING;
  change.dwTypeData = const_cast<char*>("Save as");
  // The rename happens after collection. The lookup still returns "Save as", so names are read
  // from the live menu.
  ASSERT_EQ(pf::SetMenuItemInfoA(bar, 102, 0, &change), 1);
  ASSERT_EQ(LookUpMenuItemName(102, name), 0);
  EXPECT_STREQ(name, "Save as");
  // 0x10000 + 102 matches 102 because only the low 16 bits are compared.
  EXPECT_EQ(LookUpMenuItemName(0x10000 + 102, name), 0) << "ids compare as 16 bits";
  EXPECT_EQ(LookUpMenuItemName(999, name), -1);
  pf::MENUITEMINFOA info{};
  // ReadMenuItemInfo gives 0 for an item, 1 for a separator and -1 for a position past the end.
  // The first call also fills hSubMenu for the second.
  ASSERT_EQ(ReadMenuItemInfo(0, bar, &info), 0);
  EXPECT_EQ(ReadMenuItemInfo(1, info.hSubMenu, &info), 1) << "a separator";
  EXPECT_EQ(ReadMenuItemInfo(9, bar, &info), -1);
}

TEST_F(WindowMenuFlowTest, AChosenItemArrivesAsACommandAndIsNamedAndListedOnce) {
  StartWithMenu(MakeMenuBar());
  pf::HWND window = GetMainHwnd();
  ASSERT_EQ(pf::ChooseMenuItem(window, 101), 1);
  Pump();
  ASSERT_EQ(pf::ChooseMenuItem(window, 200), 1);
  ASSERT_EQ(pf::ChooseMenuItem(window, 101), 1);
  Pump();
  // The callbacks hear every choice, including the repeated 101. The selected list keeps 101 only
  // once.
  EXPECT_EQ(g_by_id, (std::vector<pf::WPARAM>{101, 200, 101}));
  ASSERT_EQ(g_by_name.size(), 3u);
  EXPECT_EQ(g_by_name[0], (std::pair<std::string, int>{"Open", 101}));
  EXPECT_EQ(g_by_name[1], (std::pair<std::string, int>{"Help", 200}));
  EXPECT_EQ(SelectedCommands(), (std::vector<int>{101, 200}));
  // An id no item has is still told to both callbacks, with an empty name.
  pf::SendMessageA(window, pf::WM_COMMAND, 4242, 0);
  // 4242 has no item, yet both callbacks are still called.
  EXPECT_EQ(g_by_name.back(), (std::pair<std::string, int>{"", 4242}));
}

TEST_F(WindowMenuFlowTest, TheSelectedCommandListHoldsSixtyFourIdsAndRefusesMore) {
  StartWithMenu(MakeMenuBar());
  // Seventy distinct commands are sent. Ids 1 to 64 fill the list, and 65 to 70 reach only the
  // callbacks.
  for (int id = 1; id <= 70; ++id) pf::SendMessageA(GetMainHwnd(), pf::WM_COMMAND, static_cast<pf::WPARAM>(id), 0);
  EXPECT_EQ(g_by_id.size(), 70u) << "the callbacks hear every command";
  ASSERT_EQ(Run().selected_command_count, SELECTED_COMMAND_LIMIT);
  EXPECT_EQ(Run().selected_commands[63], 64);
  // With the list full, a new id gives -1, while an id already in the list gives 0, so duplicates
  // are found before the capacity check.
  EXPECT_EQ(RecordSelectedCommand(65), -1);
  EXPECT_EQ(RecordSelectedCommand(64), 0) << "already listed";
}

TEST_F(WindowMenuFlowTest, NamesLongerThanTheBufferAreCutAndTooManyItemsAreRefused) {
  pf::HMENU bar = pf::CreateMenu();
  const std::string long_name(300, 'n');
  pf::AppendMenuA(bar, pf::MF_STRING, 7, long_name.c_str());
  pf::HMENU many = pf::CreatePopupMenu();
  // Ten more items than the limit go under one popup, after item 7 on the bar.
  for (int id = 1000; id < 1000 + MENU_ITEM_LIMIT + 10; ++id) pf::AppendMenuA(many, pf::MF_STRING, id, "item");
  pf::AppendMenuA(bar, pf::MF_POPUP, reinterpret_cast<uintptr_t>(many), "Many");
  StartWithMenu(bar);
  // Collection stops at the limit and logs a message, keeping the items already read.
  ASSERT_EQ(Run().menu_item_count, MENU_ITEM_LIMIT) << "the list is full; the items read so far stay";
  // Names are cut to MENU_NAME_SIZE - 1 bytes, and the callbacks receive the cut name too.
  EXPECT_EQ(std::strlen(Run().menu_items[0].name), static_cast<size_t>(MENU_NAME_SIZE - 1));
  EXPECT_TRUE(LogHas("メニュー項目が多すぎます"));
  pf::SendMessageA(GetMainHwnd(), pf::WM_COMMAND, 7, 0);
  ASSERT_EQ(g_by_name.size(), 1u);
  EXPECT_EQ(g_by_name[0].first, long_name.substr(0, MENU_NAME_SIZE - 1));
  Run().menu_item_count = 0;
  // With no menu, CollectMenuItems returns -1.
  EXPECT_EQ(CollectMenuItems(nullptr), -1);
}

// A command still queued when the end begins is pumped while the menu exists: the game's callbacks hear it.
// One that arrives once the menu has gone with the window is dropped.
void ChooseAgainOnDestroy(pf::HWND window, pf::UINT message, pf::WPARAM, pf::LPARAM) {
  // The hook sends 102 during WM_DESTROY, when the menu is already gone. The test expects it never
  // to reach the callbacks.
  if (message == pf::WM_DESTROY) pf::SendMessageA(window, pf::WM_COMMAND, 102, 0);
}

TEST_F(WindowMenuFlowTest, ACommandPumpedByTheEndReachesTheCallbacksUntilTheMenuIsGone) {
  pf::HMENU bar = MakeMenuBar();
  StartWithMenu(bar);
  // 101 is queued before shutdown and pumped while the menu still exists, so the callbacks hear
  // it.
  ASSERT_EQ(pf::ChooseMenuItem(GetMainHwnd(), 101), 1);
  g_SystemState.settings.message_hook = ChooseAgainOnDestroy;
  ShutDownEngine();
  g_SystemState.settings.message_hook = nullptr;
  EXPECT_EQ(g_by_id, (std::vector<pf::WPARAM>{101}));
  ASSERT_EQ(g_by_name.size(), 1u);
  EXPECT_EQ(g_by_name[0], (std::pair<std::string, int>{"Open", 101}));
  // Shutdown clears the menu setting, destroys the menu and empties the item list, so lookups of
  // old ids fail.
  EXPECT_EQ(g_SystemState.settings.menu, nullptr);
  EXPECT_EQ(pf::GetMenuItemCount(bar), -1) << "the menu goes with the window";
  EXPECT_EQ(Run().menu_item_count, 0);
  char name[MENU_NAME_SIZE];
  EXPECT_EQ(LookUpMenuItemName(101, name), -1);
}

TEST_F(WindowMenuFlowTest, ModeChangesAttachAndDetachTheMenuBar) {
  pf::HMENU bar = MakeMenuBar();
  StartWithMenu(bar);
  pf::HWND window = GetMainHwnd();
  EXPECT_EQ(pf::GetMenu(window), bar);
  pf::SetHeadlessCursorPos(100, 300);
  // Full screen detaches the bar. With the cursor at y = 300, far from the top, it stays off.
  ASSERT_EQ(ChangeWindowMode(0), 0);
  EXPECT_EQ(pf::GetMenu(window), nullptr);
  // In full screen the menu bar shows while the mouse is near the top.
  pf::SetHeadlessCursorPos(100, 10);
  // After one frame with the cursor near the top, the bar is attached again, and one frame back at
  // y = 300 removes it.
  ProcessFrameEvents();
  EXPECT_EQ(pf::GetMenu(window), bar);
  pf::SetHeadlessCursorPos(100, 300);
  ProcessFrameEvents();
  EXPECT_EQ(pf::GetMenu(window), nullptr);
  ASSERT_EQ(ChangeWindowMode(1), 0);
  EXPECT_EQ(pf::GetMenu(window), bar);
  // In window mode, SetMenuBarVisible attaches and detaches the bar, and menu_attached follows
  // each change.
  SetMenuBarVisible(1);
  EXPECT_EQ(Run().menu_attached, 1);
  SetMenuBarVisible(0);
  EXPECT_EQ(pf::GetMenu(window), nullptr);
  EXPECT_EQ(Run().menu_attached, 0);
  SetMenuBarVisible(1);
  EXPECT_EQ(pf::GetMenu(window), bar);
  EXPECT_EQ(Run().menu_attached, 1);
}

// Hardware mode in full screen, for the menu-over-device path; put back however the test ends.
struct FullScreenDeviceFlags {
  FullScreenDeviceFlags() {
    g_GraphicsState.hardware_mode = 1;
    g_SystemState.window_mode = 0;
  }
  ~FullScreenDeviceFlags() {
    g_GraphicsState.hardware_mode = 0;
    g_SystemState.window_mode = 1;
  }
};

TEST_F(WindowMenuFlowTest, PointingAtTheFullScreenMenuDrawsTheMenuBar) {
  StartWithMenu(MakeMenuBar());
  pf::HWND window = GetMainHwnd();
  // Attaches the menu so that a full-screen WM_SETCURSOR over it has a bar to draw.
  pf::SetMenu(window, g_SystemState.settings.menu);
  int draws = pf::CountMenuBarDraws(window);
  {
    FullScreenDeviceFlags flags;
    // A hit on the menu area under hardware full screen draws the bar once and sets the auto-show
    // counter to 1. A hit in the client area sets the counter back to 0.
    pf::SendMessageA(window, pf::WM_SETCURSOR, 0, pf::HTMENU);
    EXPECT_EQ(pf::CountMenuBarDraws(window), draws + 1);
    EXPECT_EQ(Run().menu_auto_show_counter, 1);
    pf::SendMessageA(window, pf::WM_SETCURSOR, 0, 1 /* the client area */);
    EXPECT_EQ(Run().menu_auto_show_counter, 0);
  }
}

TEST_F(WindowMenuFlowTest, ToolBarClicksAreNotedAndTheBarFollowsTheWindowUntilItsEnd) {
  ASSERT_EQ(StartUpEngine(), 0);
  pf::HWND window = GetMainHwnd();
  // The middle entry is a separator, and the third sets a state field that the click check later
  // expects to refuse clicks.
  const ToolBarButton buttons[] = {{1, 0, 0, 0}, {0, TOOL_BAR_SEPARATOR, 0, 0}, {3, 0, 1, 0}};
  ASSERT_EQ(CreateMainToolBar(buttons, 3, 24), 0);
  pf::HWND tool_bar = Run().tool_bar_window;
  pf::RECT client{};
  pf::GetClientRect(window, &client);
  // The client height is the 384-pixel screen plus the bar's 24.
  EXPECT_EQ(client.bottom, 384 + 24) << "the client area makes room for the tool bar";
  EXPECT_EQ(MeasureToolBarHeight(), 24);

  ASSERT_EQ(pf::ClickToolBarButton(tool_bar, 0), 1);
  ASSERT_EQ(pf::ClickToolBarButton(tool_bar, 2), 1);
  Pump();
  EXPECT_EQ(Run().tool_bar_buttons[0].clicked, 1);
  EXPECT_EQ(Run().tool_bar_buttons[2].clicked, 0) << "a button whose state is set takes no click";

  // The window is sized to 1.5 times the screen when it gets WM_SIZE; the tool bar follows.
  g_SystemState.scale_x = g_SystemState.scale_y = 1.5;
  // The 700 x 500 in the message does not decide the size: the client becomes 512 * 1.5 = 768
  // wide.
  pf::SendMessageA(window, pf::WM_SIZE, pf::SIZE_RESTORED, pf::MakeLParam(700, 500));
  pf::RECT bar{};
  pf::GetWindowRect(tool_bar, &bar);
  pf::GetClientRect(window, &client);
  EXPECT_EQ(client.right, 768);
  EXPECT_EQ(bar.right - bar.left, 768) << "WM_SIZE reaches the tool bar";

  // Clearing deletes every button but keeps the bar. A second bar is refused while one exists, and
  // shutdown destroys the bar window.
  ASSERT_EQ(ClearToolBarButtons(), 0);
  EXPECT_EQ(pf::SendMessageA(tool_bar, pf::TB_BUTTONCOUNT, 0, 0), 0) << "each button deleted from the bar";
  EXPECT_EQ(CreateMainToolBar(buttons, 3, 24), -1) << "one tool bar";
  ShutDownEngine();
  EXPECT_EQ(pf::IsWindow(tool_bar), 0);
  EXPECT_EQ(Run().tool_bar, 0);
}

TEST_F(WindowMenuFlowTest, TheRegionIsSetWhenTheWindowIsMadeAndDeletedWithIt) {
  // The region is the union of a 512 x 100 band and a rectangle below it, which the window reports
  // as two rectangles.
  pf::HRGN region = pf::CreateRectRgn(0, 0, 512, 100);
  pf::HRGN lower = pf::CreateRectRgn(100, 100, 400, 384);
  pf::CombineRgn(region, region, lower, pf::RGN_OR);
  pf::DeleteRgn(lower);
  // The region is set before start-up and applied when the window is made. Shutdown deletes it and
  // clears the setting, so a second delete fails.
  SetMainWindowRegion(region);
  ASSERT_EQ(StartUpEngine(), 0);
  pf::RECT rects[4];
  ASSERT_EQ(pf::GetWindowRgnRects(GetMainHwnd(), rects, 4), 2);
  EXPECT_EQ(rects[1].left, 100);
  EXPECT_EQ(rects[1].bottom, 384);
  ShutDownEngine();
  EXPECT_EQ(g_SystemState.settings.window_region, nullptr);
  EXPECT_EQ(pf::DeleteRgn(region), 0) << "already deleted";
}

TEST_F(WindowMenuFlowTest, BeforeStartUpEndsPaintingFillsTheBackgroundColourOrBlack) {
  struct Case {
    int background_set;
    bool region;
    uint32_t expected;  // 0x00BBGGRR; 0xFFFFFFFF: no fill
  };
  // 10, 20 and 30 are 0x0A, 0x14 and 0x1E, stored as 0x00BBGGRR to give 0x1E140A. With no colour
  // set the fill is black, and a window with a region gets no fill.
  const Case cases[] = {{1, false, 0x1E140Au}, {0, false, 0x000000u}, {1, true, 0xFFFFFFFFu}};
  for (const Case& c : cases) {
    g_SystemState.settings.background_set = c.background_set;
    g_SystemState.settings.background_red = 10;
    g_SystemState.settings.background_green = 20;
    g_SystemState.settings.background_blue = 30;
    // The region is made per case, since shutdown deletes it and clears the setting.
    if (c.region) SetMainWindowRegion(pf::CreateRectRgn(0, 0, 10, 10));
    // The fill count is read before start-up, so a fill during start-up shows as an increase.
    int fills = pf::GetLastWindowFill().count;
    ASSERT_EQ(StartUpEngine(), 0);
    pf::WindowFill fill = pf::GetLastWindowFill();
    if (c.expected == 0xFFFFFFFFu) {
      EXPECT_EQ(fill.count, fills) << "a window with a region is not filled";
    } else {
      EXPECT_GT(fill.count, fills);
      EXPECT_EQ(fill.window, GetMainHwnd());
      EXPECT_EQ(fill.color, c.expected);
      EXPECT_EQ(fill.rect.right - fill.rect.left, 512);
      EXPECT_EQ(fill.rect.bottom - fill.rect.top, 384);
    }
    // Once started, painting shows the screen instead.
    fills = pf::GetLastWindowFill().count;
    // Once started, WM_PAINT does not fill the window.
    pf::SendMessageA(GetMainHwnd(), pf::WM_PAINT, 0, 0);
    EXPECT_EQ(pf::GetLastWindowFill().count, fills);
    ShutDownEngine();
  }
}

TEST_F(WindowMenuFlowTest, TheSystemKeyLockFollowsActivationAndEndsWithTheWindow) {
  g_SystemState.settings.system_key_lock = 1;
  ASSERT_EQ(StartUpEngine(), 0);
  pf::HWND window = GetMainHwnd();
  // The lock follows activation. Shutdown releases it even while the window is active.
  pf::SendMessageA(window, pf::WM_ACTIVATE, pf::WA_ACTIVE, 0);
  EXPECT_EQ(pf::AreSystemKeysLocked(window), 1);
  pf::SendMessageA(window, pf::WM_ACTIVATE, pf::WA_INACTIVE, 0);
  EXPECT_EQ(pf::AreSystemKeysLocked(window), 0);
  pf::SendMessageA(window, pf::WM_ACTIVATE, pf::WA_ACTIVE, 0);
  EXPECT_EQ(Run().system_keys_locked, 1);
  ShutDownEngine();
  EXPECT_EQ(Run().system_keys_locked, 0);
}

// The host's own procedure answers 55 to everything, so a row that returns its own value shows.
pf::LRESULT HostProc(pf::HWND, pf::UINT, pf::WPARAM, pf::LPARAM) { return 55; }

TEST_F(WindowMenuFlowTest, KeyMenuIsSwallowedOnlyUnderTheLockAndInputFlagsGoOnToTheDefault) {
  // With a user window, messages that are passed on go to HostProc, whose 55 shows the pass.
  g_SystemState.settings.user_window = 1;
  g_SystemState.settings.user_window_procedure = HostProc;
  struct Case {
    int lock;
    pf::UINT message;
    pf::WPARAM wParam;
    pf::LRESULT expected;
  };
  // Under the lock, SC_KEYMENU is swallowed with 0, and SC_SCREENSAVE answers 1. Without the lock,
  // SC_KEYMENU goes on to the host. Both input flag messages store their wParam and still go on.
  const Case cases[] = {
      {1, pf::WM_SYSCOMMAND, pf::SC_KEYMENU, 0},  {0, pf::WM_SYSCOMMAND, pf::SC_KEYMENU, 55},
      {1, pf::WM_SYSCOMMAND, pf::SC_SCREENSAVE, 1}, {0, MSG_INPUT_FLAG_A, 1, 55},
      {0, MSG_INPUT_FLAG_B, 1, 55},
  };
  for (const Case& c : cases) {
    g_SystemState.settings.system_key_lock = c.lock;
    EXPECT_EQ(MainWindowProc(nullptr, c.message, c.wParam, 0), c.expected) << std::hex << c.message << " " << c.wParam;
  }
  EXPECT_EQ(g_InputState.input_flag_a, 1);
  EXPECT_EQ(g_InputState.input_flag_b, 1);
  // A wParam of 0 clears the flag again.
  MainWindowProc(nullptr, MSG_INPUT_FLAG_A, 0, 0);
  EXPECT_EQ(g_InputState.input_flag_a, 0);
  MainWindowProc(nullptr, MSG_INPUT_FLAG_B, 0, 0);
  // Puts every setting back to its value-initialised state, so the user window and its procedure
  // do not carry into later tests.
  g_SystemState.settings = {};
}

}  // namespace
