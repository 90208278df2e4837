// sdl_joypad_test.cpp -- start-up over the sdl backend finds a (virtual) joypad plugged in before it.
#include <SDL.h>

#include "engine/input/input.h"
#include "input/input_fixture.h"

using namespace tervalo;
namespace hp = tervalo::platform;

namespace {

// The virtual controller (4 axes, 16 buttons, no hats) is attached and opened before each test
// starts the input system, so start-up finds it. The fixture keeps its own SDL_Joystick to set
// axes and buttons.
class SdlJoypadTest : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    hp::SetBackend(hp::Backend::Sdl);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    index_ = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 4, 16, 0);
    ASSERT_GE(index_, 0) << SDL_GetError();
    joystick_ = SDL_JoystickOpen(index_);
    ASSERT_NE(joystick_, nullptr);
  }
  // The engine ends first, so it lets go of the pad before the fixture closes its handle and
  // detaches it. Flushing drops the device events, and the backend goes back to headless for later
  // tests.
  void TearDown() override {
    EndInputSystem();
    if (joystick_ != nullptr) SDL_JoystickClose(joystick_);
    SDL_JoystickDetachVirtual(index_);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    hp::SetBackend(hp::Backend::Headless);
    InputTest::TearDown();
  }
  // The sdl backend's clock is the real one: let a millisecond pass so the next query reads again.
  static void NextMillisecond() { SDL_Delay(2); }
  // Device index from attaching; the detach in TearDown uses it.
  int index_ = -1;
  SDL_Joystick* joystick_ = nullptr;
};

// Axis 0 at its maximum reads RIGHT, axis 1 at its minimum reads UP, and button index 2 reads
// BUTTON_3. A second pad is absent and reads 0. An axis at 4000 reads no direction.
TEST_F(SdlJoypadTest, DirectInputModeReadsTheVirtualPad) {
  ASSERT_EQ(StartInputSystem(), 0);
  ASSERT_TRUE(IsDirectInputMode());
  ASSERT_EQ(g_InputState.pad_count, 1);
  SDL_JoystickSetVirtualAxis(joystick_, 0, 32767);
  SDL_JoystickSetVirtualAxis(joystick_, 1, -32768);
  SDL_JoystickSetVirtualButton(joystick_, 2, SDL_PRESSED);
  NextMillisecond();
  EXPECT_EQ(ReadInputDeviceState(INPUT_DEVICE_PAD_1), JOY_STATE_RIGHT | JOY_STATE_UP | JOY_STATE_BUTTON_3);
  EXPECT_EQ(ReadInputDeviceState(2), 0);
  SDL_JoystickSetVirtualAxis(joystick_, 0, 4000);  // inside the dead zone
  SDL_JoystickSetVirtualAxis(joystick_, 1, 0);
  SDL_JoystickSetVirtualButton(joystick_, 2, SDL_RELEASED);
  NextMillisecond();
  EXPECT_EQ(ReadInputDeviceState(INPUT_DEVICE_PAD_1), 0);
}

// In Windows joystick mode pad_count is 16, while the log reports a single pad. Axis 0 at its
// minimum reads LEFT with button index 0 as BUTTON_1, and the next slot reads 0.
TEST_F(SdlJoypadTest, WindowsJoystickModeReadsTheVirtualPad) {
  g_InputState.no_direct_input = 1;
  ASSERT_EQ(StartInputSystem(), 0);
  ASSERT_EQ(g_InputState.pad_count, 16);
  EXPECT_TRUE(LogHas(u8"パッドの数は 1 個です\r\n"));
  SDL_JoystickSetVirtualAxis(joystick_, 0, -32768);
  SDL_JoystickSetVirtualButton(joystick_, 0, SDL_PRESSED);
  NextMillisecond();
  EXPECT_EQ(ReadInputDeviceState(INPUT_DEVICE_PAD_1), JOY_STATE_LEFT | JOY_STATE_BUTTON_1);
  EXPECT_EQ(ReadInputDeviceState(INPUT_DEVICE_PAD_1 + 1), 0);
}

}  // namespace
