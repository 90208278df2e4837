// joypad_state_test.cpp -- state words of joypads and of the keyboard standing in for them, in both modes.
#include <climits>

#include "engine/input/input.h"
#include "input/input_fixture.h"

using namespace tervalo;
namespace hp = tervalo::platform;

namespace {

using JoypadStateTest = InputTest;

TEST_F(JoypadStateTest, TheKeyboardStandsInForPadOne) {
  ASSERT_EQ(StartInputSystem(), 0);
  hp::SetHeadlessKey(KEY_CODE_Z, true);
  NextMillisecond();
  // Z sits in pad 1's button-1 entry, so both keyboard words carry BUTTON_1.
  EXPECT_EQ(ReadInputDeviceState(INPUT_DEVICE_KEYBOARD_PAD_1), JOY_STATE_BUTTON_1);
  EXPECT_EQ(ReadInputDeviceState(INPUT_DEVICE_KEYBOARD), JOY_STATE_BUTTON_1);
  EXPECT_EQ(ReadInputDeviceState(INPUT_DEVICE_PAD_1), 0);  // no joypad, no keyboard flag

  hp::SetHeadlessKey(KEY_CODE_Z, false);
  hp::SetHeadlessKey(KEY_CODE_LEFT, true);
  hp::SetHeadlessKey(KEY_CODE_NUMPAD4, true);
  NextMillisecond();
  // LEFT and NUMPAD4 share the left entry, which still sets a single bit.
  EXPECT_EQ(ReadInputDeviceState(INPUT_DEVICE_KEYBOARD_PAD_1), JOY_STATE_LEFT);
  hp::ReleaseAllHeadlessKeys();
  hp::SetHeadlessKey(KEY_CODE_NUMPAD8, true);
  hp::SetHeadlessKey(KEY_CODE_ESCAPE, true);
  hp::SetHeadlessKey(KEY_CODE_SPACE, true);
  NextMillisecond();
  // Entry e sets bit 1 << e: Space sits in entry 13, giving 0x2000, and Escape's entry gives
  // 0x1000.
  EXPECT_EQ(ReadInputDeviceState(INPUT_DEVICE_KEYBOARD_PAD_1), JOY_STATE_UP | 0x1000 | 0x2000);
  // Pad 2's table has no keys.
  EXPECT_EQ(ReadInputDeviceState(INPUT_DEVICE_KEYBOARD | 2), 0);
}

TEST_F(JoypadStateTest, PadNumbersOutsideTheTableAreRefused) {
  hp::AttachHeadlessJoypad("Pad", 2, 4, 0);
  ASSERT_EQ(StartInputSystem(), 0);
  hp::SetHeadlessKey(KEY_CODE_Z, true);
  NextMillisecond();
  // Pad ids run 1 to 16, and only pads found at start-up read.
  EXPECT_EQ(ReadInputDeviceState(17), 0);
  EXPECT_EQ(ReadInputDeviceState(2), 0);  // one pad only
  for (int id : {INPUT_DEVICE_KEYBOARD | 17, INPUT_DEVICE_KEYBOARD | 0xFFF, -1, -2, INT_MIN, INT_MAX}) {
    EXPECT_EQ(ReadInputDeviceState(id), 0) << id;
  }
  EXPECT_TRUE(LogHas(u8"入力装置の番号 0x1011 は範囲外です in ReadInputDeviceState\r\n"));
  // Pad 16's table is the last row.
  g_InputState.JoypadKeyTable[15][5][2] = KEY_CODE_Z;
  EXPECT_EQ(ReadInputDeviceState(INPUT_DEVICE_KEYBOARD | 16), JOY_STATE_BUTTON_2);
  // A table entry outside 0..255 never reads outside the key state.
  g_InputState.JoypadKeyTable[0][6][2] = 4096;
  // The out-of-range code adds nothing; only Z's BUTTON_1 remains.
  EXPECT_EQ(ReadInputDeviceState(INPUT_DEVICE_KEYBOARD_PAD_1), JOY_STATE_BUTTON_1);
  // PollJoypad takes a 0-based slot, so 16 and -1 are out of range.
  EXPECT_EQ(PollJoypad(16), -1);
  EXPECT_EQ(PollJoypad(-1), -1);
}

TEST_F(JoypadStateTest, DirectInputPadAxesButtonsAndKeyboardTogether) {
  int pad = hp::AttachHeadlessJoypad("Pad", 4, 24, 1);
  ASSERT_EQ(StartInputSystem(), 0);
  // Full left on X reads -1000 and full scale on Y reads +1000, which maps to DOWN.
  hp::SetHeadlessJoypadAxis(pad, 0, -32768);
  hp::SetHeadlessJoypadAxis(pad, 1, 32767);
  hp::SetHeadlessJoypadButton(pad, 23, true);
  hp::SetHeadlessJoypadButton(pad, 0, true);
  hp::SetHeadlessKey(KEY_CODE_X, true);
  NextMillisecond();
  // Button b sets bit 1 << (b + 4): button 0 gives 0x10 and button 23 gives 1 << 27.
  EXPECT_EQ(ReadInputDeviceState(INPUT_DEVICE_PAD_1), JOY_STATE_LEFT | JOY_STATE_DOWN | 0x10 | (1 << 27));
  EXPECT_EQ(g_InputState.joypads[0].joystick_state.lX, -1000);
  EXPECT_EQ(g_InputState.joypads[0].joystick_state.lY, 1000);
  // The keyboard-and-pad word adds X's BUTTON_2 to the pad's bits.
  EXPECT_EQ(ReadInputDeviceState(INPUT_DEVICE_KEYBOARD_PAD_1),
            JOY_STATE_LEFT | JOY_STATE_DOWN | 0x10 | (1 << 27) | JOY_STATE_BUTTON_2);

  // Inside the dead zone (a quarter of the way out) an axis reads 0.
  hp::SetHeadlessJoypadAxis(pad, 0, 8000);
  hp::SetHeadlessJoypadAxis(pad, 1, -8000);
  hp::SetHeadlessJoypadButton(pad, 23, false);
  hp::SetHeadlessJoypadButton(pad, 0, false);
  NextMillisecond();
  // 8000 of 32768 scales to about 244 of 1000, under the dead zone of 250, so both axes read 0.
  EXPECT_EQ(ReadInputDeviceState(INPUT_DEVICE_PAD_1), 0);
  hp::SetHeadlessJoypadAxis(pad, 0, 16384);
  NextMillisecond();
  EXPECT_EQ(ReadInputDeviceState(INPUT_DEVICE_PAD_1), JOY_STATE_RIGHT);
  // 16384 is 500 of 1000; taking off the 250 dead zone and stretching the remaining 750 back to
  // 1000 gives 250 * 1000 / 750 = 333.
  EXPECT_EQ(g_InputState.joypads[0].joystick_state.lX, 333);
}

TEST_F(JoypadStateTest, APadIsReadOncePerMillisecondUnlessItsEventFires) {
  int pad = hp::AttachHeadlessJoypad("Pad", 2, 4, 0);
  ASSERT_EQ(StartInputSystem(), 0);
  NextMillisecond();
  EXPECT_EQ(ReadInputDeviceState(INPUT_DEVICE_PAD_1), 0);
  hp::SetHeadlessJoypadButton(pad, 1, true);  // signals the pad's event
  EXPECT_EQ(ReadInputDeviceState(INPUT_DEVICE_PAD_1), JOY_STATE_BUTTON_2);
  // Clearing the event after each change leaves the millisecond check alone in deciding whether
  // the pad is read again.
  g_InputState.joypads[0].change_event->Reset();
  hp::SetHeadlessJoypadButton(pad, 1, false);
  g_InputState.joypads[0].change_event->Reset();
  EXPECT_EQ(ReadInputDeviceState(INPUT_DEVICE_PAD_1), JOY_STATE_BUTTON_2);  // same millisecond
  NextMillisecond();
  EXPECT_EQ(ReadInputDeviceState(INPUT_DEVICE_PAD_1), 0);
}

TEST_F(JoypadStateTest, AnUnpluggedPadKeepsItsLastStateAndTheQuitFlagEndsTheRead) {
  int pad = hp::AttachHeadlessJoypad("Pad", 2, 4, 0);
  ASSERT_EQ(StartInputSystem(), 0);
  hp::SetHeadlessJoypadAxis(pad, 0, 32767);
  NextMillisecond();
  EXPECT_EQ(ReadInputDeviceState(INPUT_DEVICE_PAD_1), JOY_STATE_RIGHT);
  hp::DetachHeadlessJoypad(pad);
  NextMillisecond();
  // Polling a detached pad still returns 0 and leaves its last state in place.
  EXPECT_EQ(PollJoypad(0), 0);
  EXPECT_EQ(ReadInputDeviceState(INPUT_DEVICE_PAD_1), JOY_STATE_RIGHT);
  g_SystemState.run.quit = 1;
  NextMillisecond();
  // With the quit flag set the poll returns -1.
  EXPECT_EQ(PollJoypad(0), -1);
}

TEST_F(JoypadStateTest, WindowsJoystickPositionsMapWithADeadBand) {
  struct Case {
    uint32_t position;
    int value;
  };
  // The cases fit a dead band from 0x6000 to 0xA000: 0x3000 is halfway up the lower range, so
  // -500, and 0xB000 is 0x1000 into the upper range of 0x5FFF, so 4096 * 1000 / 24575 = 166;
  // positions past 0xFFFF clamp at 1000.
  const Case cases[] = {{0, -1000},     {1, -999},     {0x3000, -500}, {0x5FFF, 0},   {0x6000, 0},
                        {0x7FFF, 0},    {0x9000, 0},   {0xA000, 0},    {0xA001, 0},   {0xB000, 166},
                        {0xFFFE, 999},  {0xFFFF, 1000}, {0x10000, 1000}, {0xFFFFFFFF, 1000}};
  for (const Case& c : cases) EXPECT_EQ(MapJoystickPosition(c.position), c.value) << std::hex << c.position;
}

TEST_F(JoypadStateTest, WindowsJoystickModeReadsPadsAndUnpluggedIdsReadZero) {
  int pad = hp::AttachHeadlessJoypad("Stick", 4, 24, 0);
  hp::SetDirectInputVersionsAvailable(false, false);
  ASSERT_EQ(StartInputSystem(), 0);
  // 0xB000 is 0x3000 above the centre.
  hp::SetHeadlessJoypadAxis(pad, 0, 0x3000);
  hp::SetHeadlessJoypadAxis(pad, 1, 0x1000);  // 0x9000: inside the dead band
  hp::SetHeadlessJoypadAxis(pad, 2, -32768);
  hp::SetHeadlessJoypadButton(pad, 23, true);
  NextMillisecond();
  // Only RIGHT and button 23's bit are set; Z at -32768 becomes position 0, hence -1000.
  EXPECT_EQ(ReadInputDeviceState(INPUT_DEVICE_PAD_1), JOY_STATE_RIGHT | (1 << 27));
  const platform::DIJOYSTATE& state = g_InputState.joypads[0].joystick_state;
  EXPECT_EQ(state.lX, 166);
  EXPECT_EQ(state.lY, 0);
  EXPECT_EQ(state.lZ, -1000);
  // In this mode ids 2 to 16 are counted as pads yet, unplugged, read 0; 17 is out of range.
  for (int id = 2; id <= 16; ++id) EXPECT_EQ(ReadInputDeviceState(id), 0) << id;
  EXPECT_EQ(ReadInputDeviceState(17), 0);

  hp::DetachHeadlessJoypad(pad);
  NextMillisecond();
  // Unlike DirectInput mode, a detached pad here reads 0 instead of keeping its last state.
  EXPECT_EQ(ReadInputDeviceState(INPUT_DEVICE_PAD_1), 0);
}

}  // namespace
