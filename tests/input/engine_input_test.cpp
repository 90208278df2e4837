// engine_input_test.cpp -- input as the running engine drives it: start-up, the frame's poll, activation, end.
#include "core/engine_fixture.h"
#include "engine/core/frame_events.h"
#include "engine/input/input_state.h"
#include "engine/tervalo.h"
#include "platform/input/headless_input.h"
#include "platform/kernel/clock.h"
#include "platform/window/window.h"

using namespace tervalo;
namespace hp = tervalo::platform;
namespace pf = tervalo::platform;

namespace {

// Headless devices are cleared after the engine fixture's own set-up and tear-down, so a pad
// attached in one test is never seen by the next.
class EngineInputTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    hp::ResetHeadlessInput();
  }
  void TearDown() override {
    EngineTest::TearDown();
    hp::ResetHeadlessInput();
  }
};

TEST_F(EngineInputTest, StartUpFindsThePadAndEachFrameReadsTheKeyboard) {
  // The pad is attached before start-up because start-up enumerates the pads it will read.
  int pad = hp::AttachHeadlessJoypad("Pad", 2, 8, 0);
  ASSERT_EQ(StartUpEngine(), 0);
  EXPECT_TRUE(IsDirectInputMode());
  EXPECT_EQ(g_InputState.pad_count, 1);
  EXPECT_TRUE(LogHas("DirectInput 関連の初期化は正常に終了しました"));

  hp::SetHeadlessKey(KEY_CODE_ESCAPE, true);
  hp::SetHeadlessJoypadButton(pad, 1, true);
  // Time moves on first so the frame's poll falls in a new millisecond and reads the devices.
  hp::Sleep(16);
  int reads = hp::GetHeadlessKeyboardReadCount();
  ASSERT_EQ(ProcessFrameEvents(), 0);
  EXPECT_GT(hp::GetHeadlessKeyboardReadCount(), reads);  // the frame polled the keyboard
  reads = hp::GetHeadlessKeyboardReadCount();
  EXPECT_EQ(IsKeyDown(KEY_CODE_ESCAPE), 1);
  // The keyboard-and-pad word merges the pad's second button with the bit that Escape's table
  // entry gives.
  EXPECT_EQ(ReadInputDeviceState(INPUT_DEVICE_KEYBOARD_PAD_1), JOY_STATE_BUTTON_2 | JOY_STATE_BUTTON_9);
  EXPECT_EQ(hp::GetHeadlessKeyboardReadCount(), reads);  // same millisecond: no second read

  // Deactivation and reactivation reacquire the pad, which reads on.
  pf::SendMessageA(GetMainHwnd(), pf::WM_ACTIVATE, pf::WA_INACTIVE, 0);
  EXPECT_EQ(IsWindowActive(), 0);
  pf::SendMessageA(GetMainHwnd(), pf::WM_ACTIVATE, pf::WA_ACTIVE, 0);
  EXPECT_EQ(IsWindowActive(), 1);
  hp::Sleep(16);
  ASSERT_EQ(ProcessFrameEvents(), 0);
  // The plain pad word leaves out the keyboard, so the held Escape adds nothing.
  EXPECT_EQ(ReadInputDeviceState(INPUT_DEVICE_PAD_1), JOY_STATE_BUTTON_2);

  // A game's test holds a new set of keys each frame.
  hp::HoldHeadlessKeys({KEY_CODE_RIGHT, KEY_CODE_X});
  hp::Sleep(16);
  ASSERT_EQ(ProcessFrameEvents(), 0);
  // Holding a new set replaces the old one, so Escape is now up.
  EXPECT_EQ(IsKeyDown(KEY_CODE_ESCAPE), 0);
  EXPECT_EQ(ReadInputDeviceState(INPUT_DEVICE_KEYBOARD), JOY_STATE_RIGHT | JOY_STATE_BUTTON_2);
  hp::HoldHeadlessKeys({});
  hp::Sleep(16);
  // No frame runs here; the query itself reads the devices again in the new millisecond.
  EXPECT_EQ(ReadInputDeviceState(INPUT_DEVICE_KEYBOARD), 0);

  ASSERT_EQ(ShutDownEngine(), 0);
  EXPECT_FALSE(IsInputStarted());
  EXPECT_TRUE(LogHas("DirectInput 関連の終了処理... 完了"));
}

TEST_F(EngineInputTest, TheSkipInputSettingLeavesInputToTheFirstQuery) {
  // With skip_input set, start-up leaves input off and the first query starts it, reading no keys
  // on that call.
  g_SystemState.settings.skip_input = 1;
  ASSERT_EQ(StartUpEngine(), 0);
  EXPECT_FALSE(IsInputStarted());
  EXPECT_EQ(IsKeyDown(KEY_CODE_SPACE), 0);
  EXPECT_TRUE(IsInputStarted());
}

}  // namespace
