// keyboard_test.cpp -- the key state through both paths, the once-per-millisecond refresh, refused key codes.
#include <climits>

#include "engine/input/input.h"
#include "input/input_fixture.h"
#include "platform/input/key_mapping.h"

using namespace tervalo;
namespace hp = tervalo::platform;

namespace {

// The two ways the key state can be filled; each parameterised test runs once for each.
enum class KeyboardPath { Windows, DirectInput };
// gtest finds this overload for KeyboardPath and prints the path's name instead of raw bytes in
// failure messages.
void PrintTo(KeyboardPath path, std::ostream* out) { *out << (path == KeyboardPath::Windows ? "Windows" : "DirectInput"); }

class KeyboardTest : public InputTest, public ::testing::WithParamInterface<KeyboardPath> {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    // On a current system the Windows path is taken unless the keyboard device is asked for.
    g_InputState.keep_direct_input_keyboard = GetParam() == KeyboardPath::DirectInput ? 1 : 0;
    ASSERT_EQ(StartInputSystem(), 0);
  }
  // Holds the scancode, then moves to the next millisecond so the query refreshes the key state,
  // and returns 1 or 0. Releasing afterwards changes only the headless keyboard. The stored state
  // keeps the key down until another millisecond passes, which the table test checks.
  int Press(SDL_Scancode scancode, int key_code) {
    hp::SetHeadlessScancode(scancode, true);
    NextMillisecond();
    int down = IsKeyDown(key_code);
    hp::SetHeadlessScancode(scancode, false);
    return down;
  }
};

// Each scancode must read down under its key code while held and up one millisecond after release.
// Several pairs do not match by name: apostrophe reads as COLON, left bracket as AT,
// INTERNATIONAL3 as YEN and PAGEDOWN as NEXT.
TEST_P(KeyboardTest, EveryKeyTheWindowsTableListsReadsUnderItsKeyCode) {
  struct Case {
    SDL_Scancode scancode;
    int key_code;
  };
  const Case cases[] = {
      {SDL_SCANCODE_ESCAPE, KEY_CODE_ESCAPE}, {SDL_SCANCODE_A, KEY_CODE_A},
      {SDL_SCANCODE_Z, KEY_CODE_Z},           {SDL_SCANCODE_0, KEY_CODE_0},
      {SDL_SCANCODE_9, KEY_CODE_9},           {SDL_SCANCODE_LEFT, KEY_CODE_LEFT},
      {SDL_SCANCODE_UP, KEY_CODE_UP},         {SDL_SCANCODE_RIGHT, KEY_CODE_RIGHT},
      {SDL_SCANCODE_DOWN, KEY_CODE_DOWN},     {SDL_SCANCODE_LSHIFT, KEY_CODE_LSHIFT},
      {SDL_SCANCODE_RSHIFT, KEY_CODE_RSHIFT}, {SDL_SCANCODE_LCTRL, KEY_CODE_LCONTROL},
      {SDL_SCANCODE_RCTRL, KEY_CODE_RCONTROL}, {SDL_SCANCODE_LALT, KEY_CODE_LMENU},
      {SDL_SCANCODE_RALT, KEY_CODE_RMENU},    {SDL_SCANCODE_KP_4, KEY_CODE_NUMPAD4},
      {SDL_SCANCODE_KP_DIVIDE, KEY_CODE_DIVIDE}, {SDL_SCANCODE_DELETE, KEY_CODE_DELETE},
      {SDL_SCANCODE_HOME, KEY_CODE_HOME},     {SDL_SCANCODE_PAGEDOWN, KEY_CODE_NEXT},
      {SDL_SCANCODE_F12, KEY_CODE_F12},       {SDL_SCANCODE_SPACE, KEY_CODE_SPACE},
      {SDL_SCANCODE_SEMICOLON, KEY_CODE_SEMICOLON}, {SDL_SCANCODE_APOSTROPHE, KEY_CODE_COLON},
      {SDL_SCANCODE_LEFTBRACKET, KEY_CODE_AT}, {SDL_SCANCODE_INTERNATIONAL3, KEY_CODE_YEN},
      {SDL_SCANCODE_PAUSE, KEY_CODE_PAUSE},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Press(c.scancode, c.key_code), 1) << "scan code " << c.scancode;
    NextMillisecond();
    EXPECT_EQ(IsKeyDown(c.key_code), 0) << "scan code " << c.scancode;
  }
}

TEST_P(KeyboardTest, KeypadEnterAndReturn) {
  // The Windows path cannot tell them apart, so either sets both; the device keeps them apart.
  bool windows = GetParam() == KeyboardPath::Windows;
  // Keypad Enter also reports Return on the Windows path (1) but not on the device path (0).
  EXPECT_EQ(Press(SDL_SCANCODE_KP_ENTER, KEY_CODE_RETURN), windows ? 1 : 0);
  EXPECT_EQ(Press(SDL_SCANCODE_KP_ENTER, KEY_CODE_NUMPADENTER), 1);
  EXPECT_EQ(Press(SDL_SCANCODE_RETURN, KEY_CODE_NUMPADENTER), windows ? 1 : 0);
  EXPECT_EQ(Press(SDL_SCANCODE_RETURN, KEY_CODE_RETURN), 1);
}

// per_refresh is how many raw reads one refresh makes, at least 1. Within the same millisecond,
// releasing X changes nothing: IsKeyDown still gives 1, PollKeyboard gives 0 and no read is made.
// The next millisecond costs exactly one more refresh.
TEST_P(KeyboardTest, TheKeyboardIsReadAtMostOncePerMillisecond) {
  hp::SetHeadlessKey(KEY_CODE_X, true);
  NextMillisecond();
  int reads = hp::GetHeadlessKeyboardReadCount();
  EXPECT_EQ(IsKeyDown(KEY_CODE_X), 1);
  int per_refresh = hp::GetHeadlessKeyboardReadCount() - reads;
  EXPECT_GE(per_refresh, 1);
  hp::SetHeadlessKey(KEY_CODE_X, false);
  hp::ReleaseAllHeadlessKeys();
  // Resetting the device's event keeps it from forcing a refresh inside the millisecond (see the
  // event test below). On the Windows path there is no event.
  if (g_InputState.keyboard_event != nullptr) g_InputState.keyboard_event->Reset();
  EXPECT_EQ(IsKeyDown(KEY_CODE_X), 1);  // same millisecond: the stored state
  // PollKeyboard returns 1 when it refreshed and 0 when it kept the stored state.
  EXPECT_EQ(PollKeyboard(), 0);
  EXPECT_EQ(hp::GetHeadlessKeyboardReadCount() - reads, per_refresh);
  NextMillisecond();
  EXPECT_EQ(IsKeyDown(KEY_CODE_X), 0);
  EXPECT_EQ(hp::GetHeadlessKeyboardReadCount() - reads, 2 * per_refresh);
}

// Codes below 0 and from 256 up return 0. For 256 a range line naming IsKeyDown is logged. Code 0
// is accepted and reads up, and the held Escape still reads 1, so a refused query leaves the
// stored state alone.
TEST_P(KeyboardTest, KeyCodesOutsideTheTableAreRefused) {
  hp::SetHeadlessKey(KEY_CODE_ESCAPE, true);
  NextMillisecond();
  for (int code : {-1, 256, 0x1001, INT_MIN, INT_MAX}) EXPECT_EQ(IsKeyDown(code), 0) << code;
  EXPECT_TRUE(LogHas(u8"キーコード 256 は範囲外です in IsKeyDown\r\n"));
  EXPECT_EQ(IsKeyDown(0), 0);
  EXPECT_EQ(IsKeyDown(KEY_CODE_ESCAPE), 1);
}

// While run.quit is set, no refresh happens: PollKeyboard gives 0 and the held Q reads up. Once
// quit is cleared, the next millisecond refreshes and Q reads down.
TEST_P(KeyboardTest, TheQuitFlagStopsTheRefresh) {
  hp::SetHeadlessKey(KEY_CODE_Q, true);
  g_SystemState.run.quit = 1;
  NextMillisecond();
  EXPECT_EQ(PollKeyboard(), 0);
  EXPECT_EQ(IsKeyDown(KEY_CODE_Q), 0);
  g_SystemState.run.quit = 0;
  NextMillisecond();
  EXPECT_EQ(PollKeyboard(), 1);
  EXPECT_EQ(IsKeyDown(KEY_CODE_Q), 1);
}

// The name generator makes the suffix of each test name Windows or DirectInput, instead of an
// index.
INSTANTIATE_TEST_SUITE_P(BothPaths, KeyboardTest,
                         ::testing::Values(KeyboardPath::Windows, KeyboardPath::DirectInput),
                         [](const auto& info) {
                           return info.param == KeyboardPath::Windows ? "Windows" : "DirectInput";
                         });

// With os_version_code 263 and no request for the device, the device path is still taken. Numpad
// Enter shows it, since it does not also set Return.
TEST_F(InputTest, OlderSystemsReadTheKeyboardDevice) {
  g_SystemState.info.os_version_code = 263;
  ASSERT_EQ(StartInputSystem(), 0);
  hp::SetHeadlessKey(KEY_CODE_NUMPADENTER, true);
  NextMillisecond();
  EXPECT_EQ(IsKeyDown(KEY_CODE_NUMPADENTER), 1);
  EXPECT_EQ(IsKeyDown(KEY_CODE_RETURN), 0);
}

// With the device kept, a second poll in the same millisecond returns 0. Pressing W signals the
// device's event, which lets the next poll refresh inside that millisecond, clears the event and
// sees W.
TEST_F(InputTest, TheDeviceRefreshesWithinAMillisecondWhenItsEventFires) {
  g_InputState.keep_direct_input_keyboard = 1;
  ASSERT_EQ(StartInputSystem(), 0);
  NextMillisecond();
  EXPECT_EQ(PollKeyboard(), 1);
  EXPECT_EQ(PollKeyboard(), 0);
  hp::SetHeadlessKey(KEY_CODE_W, true);  // signals the keyboard's event
  EXPECT_TRUE(g_InputState.keyboard_event->IsSignalled());
  EXPECT_EQ(PollKeyboard(), 1);
  EXPECT_FALSE(g_InputState.keyboard_event->IsSignalled());
  EXPECT_EQ(IsKeyDown(KEY_CODE_W), 1);
}

// A refresh on the Windows path sets windows_mouse_buttons_filled.
TEST_F(InputTest, TheWindowsPathFillsTheMouseButtonsFlag) {
  ASSERT_EQ(StartInputSystem(), 0);
  NextMillisecond();
  EXPECT_EQ(PollKeyboard(), 1);
  EXPECT_EQ(g_InputState.windows_mouse_buttons_filled, 1);
}

// The script holds Right and Z from frame start+2 and nothing from start+4. One read per 16 ms
// step moves the frame by one, so reads 2 and 3 give RIGHT|BUTTON_1 and the others give 0.
TEST_F(InputTest, AScriptOfFramesHoldsKeys) {
  ASSERT_EQ(StartInputSystem(), 0);
  NextMillisecond();
  PollKeyboard();
  int start = hp::GetHeadlessInputFrame();
  hp::SetHeadlessKeyScript({{start + 2, {KEY_CODE_RIGHT, KEY_CODE_Z}}, {start + 4, {}}});
  int seen[6];
  for (int frame = 0; frame < 6; ++frame) {
    // No advance before the first read, so read i happens at frame start+i.
    if (frame > 0) hp::AdvanceVirtualClock(16);
    seen[frame] = ReadInputDeviceState(INPUT_DEVICE_KEYBOARD_PAD_1);
    EXPECT_EQ(hp::GetHeadlessInputFrame(), start + frame);
  }
  EXPECT_EQ(seen[0], 0);
  EXPECT_EQ(seen[1], 0);
  EXPECT_EQ(seen[2], JOY_STATE_RIGHT | JOY_STATE_BUTTON_1);
  EXPECT_EQ(seen[3], JOY_STATE_RIGHT | JOY_STATE_BUTTON_1);
  EXPECT_EQ(seen[4], 0);
  EXPECT_EQ(seen[5], 0);
}

}  // namespace
