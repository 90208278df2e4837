// input_start_test.cpp -- start-up in either mode, the joypads it finds, the key table it keeps, and the end.
#include "engine/input/input.h"
#include "input/input_fixture.h"

using namespace tervalo;
namespace hp = tervalo::platform;

namespace {

using InputStartTest = InputTest;

TEST_F(InputStartTest, DirectInputModeFindsThePadsPluggedInBeforeStartUp) {
  hp::AttachHeadlessJoypad("Pad A", 4, 12, 1);
  hp::AttachHeadlessJoypad("Pad B", 2, 8, 0);
  ASSERT_EQ(StartInputSystem(), 0);
  EXPECT_TRUE(IsDirectInputMode());
  // Version 7 was had, so the version-8 flag stays 0 and no version-8 line is logged.
  EXPECT_EQ(g_InputState.direct_input_8, 0);
  EXPECT_EQ(g_InputState.direct_input_not_used, 0);
  EXPECT_EQ(g_InputState.pad_count, 2);
  // Pads are kept in the order they were attached.
  EXPECT_STREQ(g_InputState.joypads[0].instance_name, "Pad A");
  EXPECT_STREQ(g_InputState.joypads[1].product_name, "Pad B");
  EXPECT_NE(g_InputState.joypads[1].device, nullptr);
  EXPECT_EQ(g_InputState.joypads[0].vibration_power, 10000);
  EXPECT_NE(g_InputState.keyboard_device, nullptr);
  EXPECT_NE(g_InputState.mouse_device, nullptr);
  EXPECT_TRUE(LogHas(u8"DirectInput関係初期化処理\r\n"));
  EXPECT_TRUE(LogHas(u8"デバイスの登録名:Pad A\r\n"));
  EXPECT_TRUE(LogHas(u8"ジョイパッドの追加は正常に終了しました\r\n"));
  EXPECT_TRUE(LogHas(u8"DirectInput 関連の初期化は正常に終了しました\r\n"));
  EXPECT_FALSE(LogHas(u8"DirectInput8"));

  EXPECT_EQ(StartInputSystem(), 0);  // already started: nothing happens
  EXPECT_EQ(EndInputSystem(), 0);
  EXPECT_FALSE(IsInputStarted());
  EXPECT_TRUE(LogHas(u8"DirectInput 関連の終了処理... 完了\r\n"));
  EXPECT_EQ(EndInputSystem(), 0);  // not started: nothing
}

TEST_F(InputStartTest, VersionEightIsTriedWhenVersionSevenCannotBeHad) {
  // Version 7 is made unavailable and version 8 available.
  hp::SetDirectInputVersionsAvailable(false, true);
  ASSERT_EQ(StartInputSystem(), 0);
  EXPECT_TRUE(IsDirectInputMode());
  EXPECT_EQ(g_InputState.direct_input_8, 1);
  EXPECT_TRUE(LogHas(u8"取得に失敗。\r\n"));
  EXPECT_TRUE(LogHas(u8"DirectInput8 の取得を試みます...\r\n"));
  // The code's text ends in a line feed of its own, and the formatted writer adds one.
  EXPECT_TRUE(LogHas(u8"エラーコード 0xfffffff8\r\n\r\n"));
}

TEST_F(InputStartTest, WithoutDirectInputAllSixteenJoystickIdsArePolled) {
  hp::AttachHeadlessJoypad("Stick", 4, 4, 0);
  hp::AttachHeadlessJoypad("Two axes", 2, 4, 0);
  // With neither version available, input falls back to the Windows joystick mode.
  hp::SetDirectInputVersionsAvailable(false, false);
  ASSERT_EQ(StartInputSystem(), 0);
  EXPECT_EQ(g_InputState.direct_input, WindowsJoystickMode());
  EXPECT_EQ(g_InputState.direct_input_not_used, 1);
  // This mode counts all sixteen joystick ids as pads, though the log reports the two attached.
  EXPECT_EQ(g_InputState.pad_count, 16);
  // The four-axis stick has Z and R; the two-axis pad does not.
  EXPECT_EQ(g_InputState.joypads[0].has_z_and_r, 1);
  EXPECT_EQ(g_InputState.joypads[1].has_z_and_r, 0);
  // No keyboard device is made in this mode.
  EXPECT_EQ(g_InputState.keyboard_device, nullptr);
  EXPECT_TRUE(LogHas(u8"DirectInput7 の取得中... \r\n"));
  EXPECT_TRUE(LogHas(u8"DirectInput8 の取得を試みます...\r\n"));
  EXPECT_TRUE(LogHas(u8"DirectInput を使用しません。\r\n"));
  EXPECT_TRUE(LogHas(u8"パッドの数は 2 個です\r\n\r\n"));  // its own line feed and the writer's
  EXPECT_TRUE(LogHas(u8"入力関連の初期化をしました\r\n"));
  EXPECT_EQ(EndInputSystem(), 0);
  EXPECT_TRUE(LogHas(u8"入力関連の終了処理... 完了\r\n"));
  EXPECT_FALSE(IsInputStarted());
}

TEST_F(InputStartTest, TheNoDirectInputSettingSkipsTheAttempts) {
  // Setting the flag before start-up skips both version attempts; with nothing attached the log
  // reports 0 pads.
  g_InputState.no_direct_input = 1;
  ASSERT_EQ(StartInputSystem(), 0);
  EXPECT_EQ(g_InputState.direct_input, WindowsJoystickMode());
  EXPECT_FALSE(LogHas(u8"DirectInput7"));
  EXPECT_TRUE(LogHas(u8"パッドの数は 0 個です\r\n"));
}

TEST_F(InputStartTest, APadWithoutAnXOrYAxisIsLeftOutAndOneWithoutZIsAdded) {
  hp::AttachHeadlessJoypad("No axis", 0, 4, 0);
  hp::AttachHeadlessJoypad("One axis", 1, 4, 0);
  hp::AttachHeadlessJoypad("Two axes", 2, 4, 0);
  ASSERT_EQ(StartInputSystem(), 0);
  // The pad with no axes fails the X-axis set-up and the one-axis pad fails Y, so only the
  // two-axis pad is kept, though it has no Z axis.
  EXPECT_EQ(g_InputState.pad_count, 1);
  EXPECT_STREQ(g_InputState.joypads[0].instance_name, "Two axes");
  EXPECT_TRUE(LogHas(u8"ジョイパッドデバイスのＸ軸関係の設定に失敗しました\r\n"));
  EXPECT_TRUE(LogHas(u8"ジョイパッドデバイスのＹ軸関係の設定に失敗しました\r\n"));
}

TEST_F(InputStartTest, SixteenPadsAtMost) {
  for (int pad = 0; pad < 16; ++pad) hp::AttachHeadlessJoypad("Pad", 2, 2, 0);
  ASSERT_EQ(StartInputSystem(), 0);
  EXPECT_EQ(g_InputState.pad_count, 16);
  // The headless layer takes no seventeenth pad and returns -1.
  EXPECT_EQ(hp::AttachHeadlessJoypad("Seventeenth", 2, 2, 0), -1);
}

TEST_F(InputStartTest, DefaultKeyTableIsWrittenOnceAndSurvivesARestart) {
  ASSERT_EQ(StartInputSystem(), 0);
  // Indexed by pad, entry and slot: entry 0 of pad 1 takes both NUMPAD2 and DOWN, -1 marks an
  // empty slot, and the other checked cells are empty or 0.
  const auto& table = g_InputState.JoypadKeyTable;
  EXPECT_EQ(table[0][0][0], KEY_CODE_NUMPAD2);
  EXPECT_EQ(table[0][0][1], KEY_CODE_DOWN);
  EXPECT_EQ(table[0][3][1], KEY_CODE_UP);
  EXPECT_EQ(table[0][4][0], KEY_CODE_Z);
  EXPECT_EQ(table[0][4][1], -1);
  EXPECT_EQ(table[0][13][0], KEY_CODE_SPACE);
  EXPECT_EQ(table[0][14][0], -1);
  EXPECT_EQ(table[0][0][2], 0);
  EXPECT_EQ(table[5][2][1], -1);
  EXPECT_EQ(table[15][31][3], 0);
  // key_table_made marks the defaults as written, so a restart does not write them again.
  EXPECT_EQ(g_InputState.key_table_made, 1);

  g_InputState.JoypadKeyTable[0][4][0] = KEY_CODE_J;
  g_InputState.keep_direct_input_keyboard = 1;
  // Ending input leaves the table and flags in g_InputState as they are; only the fixture's set-up
  // clears them.
  EndInputSystem();
  ASSERT_EQ(StartInputSystem(), 0);
  EXPECT_EQ(g_InputState.JoypadKeyTable[0][4][0], KEY_CODE_J);
  EXPECT_EQ(g_InputState.keep_direct_input_keyboard, 1);
}

TEST_F(InputStartTest, QueriesStartInputUnlessTheWindowIsClosing) {
  // While the window is closing, queries return 0 and do not start input.
  g_SystemState.run.closing = 1;
  hp::SetHeadlessKey(KEY_CODE_Z, true);
  EXPECT_EQ(IsKeyDown(KEY_CODE_Z), 0);
  EXPECT_EQ(ReadInputDeviceState(INPUT_DEVICE_KEYBOARD_PAD_1), 0);
  EXPECT_FALSE(IsInputStarted());

  g_SystemState.run.closing = 0;
  EXPECT_EQ(IsKeyDown(KEY_CODE_Z), 0);  // starts input, reads nothing
  EXPECT_TRUE(IsInputStarted());
  // The starting query took this millisecond, so the clock moves on before Z can be read.
  NextMillisecond();
  EXPECT_EQ(IsKeyDown(KEY_CODE_Z), 1);
}

TEST_F(InputStartTest, ReacquireSwitchesPadsBetweenForegroundAndBackground) {
  hp::AttachHeadlessJoypad("Pad", 2, 4, 0);
  ASSERT_EQ(StartInputSystem(), 0);
  // Reacquiring succeeds both while inactive and while active.
  g_SystemState.run.active = 0;
  EXPECT_EQ(ReacquireInputDevices(), 0);
  g_SystemState.run.active = 1;
  EXPECT_EQ(ReacquireInputDevices(), 0);
  int id = hp::AttachHeadlessJoypad("Late", 2, 4, 0);  // not found until input restarts
  (void)id;
  EXPECT_EQ(g_InputState.pad_count, 1);
  // Calling EnumerateJoypads again finds the pad attached after start-up.
  EXPECT_EQ(EnumerateJoypads(), 0);
  EXPECT_EQ(g_InputState.pad_count, 2);
  EndInputSystem();
  // Once input has ended, enumerating and releasing pads return -1, while reacquiring still
  // returns 0.
  EXPECT_EQ(EnumerateJoypads(), -1);
  EXPECT_EQ(ReleaseJoypads(), -1);
  EXPECT_EQ(ReacquireInputDevices(), 0);
}

}  // namespace
