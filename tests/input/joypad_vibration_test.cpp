// joypad_vibration_test.cpp -- vibration fields driving the rumble motors: headless pads and an SDL virtual pad.
#include <SDL.h>

#include "engine/input/joypad_vibration.h"
#include "input/input_fixture.h"

using namespace tervalo;
namespace hp = tervalo::platform;

namespace {

// Every test here starts with two pads attached, and attach order decides the slots. The rumble
// pad is slot 0 and answers to pad number 1. The plain pad is slot 1 and answers to pad number 2.
// So StartJoypadVibration(1, …) drives joypads[0] and pad_, and StartJoypadVibration(2, …) drives
// joypads[1] and plain_.
class VibrationTest : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    // Both pads and the rumble setting must be in place before StartInputSystem, because the
    // start-up scan is what counts them (pad_count 2) and gives effects only to a pad with motors.
    pad_ = hp::AttachHeadlessJoypad("Rumbler", 2, 4, 0);
    hp::SetHeadlessJoypadRumble(pad_, true);
    plain_ = hp::AttachHeadlessJoypad("Plain", 2, 4, 0);
    ASSERT_EQ(StartInputSystem(), 0);
    ASSERT_TRUE(IsDirectInputMode());
    ASSERT_EQ(g_InputState.pad_count, 2);
  }
  // One game frame: the virtual clock moves first, then the vibration tick sees the new time.
  // Elapsed time adds up across calls, so 50 + 49 + 1 reaches a 100 ms duration.
  static void Frame(uint32_t ms) {
    hp::AdvanceVirtualClock(ms);
    TickJoypadVibration();
  }
  // What the headless backend last recorded for pad_'s motors: the strong and weak levels, the
  // duration and the running count of rumble calls.
  hp::HeadlessRumble Rumble() const { return hp::GetHeadlessJoypadRumble(pad_); }
  int pad_ = -1;
  int plain_ = -1;
};

// Only the pad with motors gets a constant-force effect and a sine effect. The plain pad keeps
// both null, and the expected failure line is not logged for it.
TEST_F(VibrationTest, PadsGetEffectsOnlyWhenTheyHaveMotors) {
  EXPECT_NE(g_InputState.joypads[0].constant_force_effect, nullptr);
  EXPECT_NE(g_InputState.joypads[0].sine_effect, nullptr);
  EXPECT_EQ(g_InputState.joypads[1].constant_force_effect, nullptr);
  EXPECT_EQ(g_InputState.joypads[1].sine_effect, nullptr);
  EXPECT_FALSE(LogHas(u8"周期的エフェクトの作成に失敗しました"));
}

// With no vibration ever started, ten ticks, an apply and a stop leave the motors untouched: the
// call count stays 0.
TEST_F(VibrationTest, PlayFlagZeroCallsNothing) {
  for (int i = 0; i < 10; ++i) Frame(16);
  EXPECT_EQ(ApplyJoypadVibration(), 0);
  EXPECT_EQ(StopJoypadVibration(1), 0);
  EXPECT_EQ(Rumble().calls, 0);
}

// Power above 5000 drives both motors at full. 5000 and below drives only the strong one, even 0.
// Powers beyond 10000 act like 10000. For example, 5001 gives 65535/65535 and 5000 gives 65535/0.
TEST_F(VibrationTest, PowerChoosesTheMotors) {
  const struct {
    int power;
    uint16_t strong, weak;
  } cases[] = {{10000, 65535, 65535}, {5001, 65535, 65535}, {5000, 65535, 0}, {0, 65535, 0}, {20000, 65535, 65535}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.power);
    ASSERT_EQ(StartJoypadVibration(1, c.power, -1), 0);
    EXPECT_EQ(Rumble().strong, c.strong);
    EXPECT_EQ(Rumble().weak, c.weak);
    EXPECT_EQ(Rumble().milliseconds, 0xFFFFu);  // SDL's longest, renewed each frame
    int calls = Rumble().calls;
    Frame(16);
    EXPECT_EQ(Rumble().calls, calls + 1);
    // A stop zeroes both motors and leaves vibration_power at 10000, whatever power the case
    // started with.
    EXPECT_EQ(StopJoypadVibration(1), 0);
    EXPECT_EQ(Rumble().strong, 0);
    EXPECT_EQ(Rumble().weak, 0);
    EXPECT_EQ(g_InputState.joypads[0].vibration_power, 10000);
    calls = Rumble().calls;
    Frame(16);
    EXPECT_EQ(Rumble().calls, calls);  // stopped: nothing renewed
  }
}

// A 100 ms vibration still plays at 99 ms of elapsed time and ends at exactly 100. At that point
// play drops to 0 and both motors are set to 0.
TEST_F(VibrationTest, DurationEndsIt) {
  ASSERT_EQ(StartJoypadVibration(1, 10000, 100), 0);
  Frame(50);
  EXPECT_EQ(g_InputState.joypads[0].vibration_elapsed, 50);
  EXPECT_EQ(Rumble().strong, 65535);
  Frame(49);
  EXPECT_EQ(g_InputState.joypads[0].vibration_play, 1);
  Frame(1);
  EXPECT_EQ(g_InputState.joypads[0].vibration_play, 0);
  EXPECT_EQ(Rumble().strong, 0);
  EXPECT_EQ(Rumble().weak, 0);
}

// On the pad without motors the start still returns 0. Once its 30 ms are past, play stays 1 and
// no rumble call is ever made. Pad 3 is beyond pad_count 2, so starting it returns -1.
TEST_F(VibrationTest, PadWithoutMotorsPassesEveryStep) {
  ASSERT_EQ(StartJoypadVibration(2, 10000, 30), 0);
  Frame(40);
  EXPECT_EQ(g_InputState.joypads[1].vibration_play, 1);  // no constant force: the stop leaves it
  EXPECT_EQ(hp::GetHeadlessJoypadRumble(plain_).calls, 0);
  EXPECT_EQ(StartJoypadVibration(3, 10000, 30), -1);
}

// Ending the input system zeroes the motors of a pad still playing an endless (-1) vibration.
TEST_F(VibrationTest, EndingInputStopsTheMotors) {
  ASSERT_EQ(StartJoypadVibration(1, 10000, -1), 0);
  EndInputSystem();
  EXPECT_EQ(Rumble().strong, 0);
  EXPECT_EQ(Rumble().weak, 0);
}

// With no DirectInput version available, start-up falls back to Windows joystick mode. There,
// starting vibration returns -1, the tick, apply and stop return 0, and the motors are never
// called.
TEST_F(InputTest, VibrationInWindowsJoystickModeDoesNothing) {
  int pad = hp::AttachHeadlessJoypad("Rumbler", 2, 4, 0);
  hp::SetHeadlessJoypadRumble(pad, true);
  hp::SetDirectInputVersionsAvailable(false, false);
  ASSERT_EQ(StartInputSystem(), 0);
  ASSERT_FALSE(IsDirectInputMode());
  EXPECT_EQ(StartJoypadVibration(1, 10000, -1), -1);
  EXPECT_EQ(TickJoypadVibration(), 0);
  EXPECT_EQ(ApplyJoypadVibration(), 0);
  EXPECT_EQ(StopJoypadVibration(1), 0);
  EXPECT_EQ(hp::GetHeadlessJoypadRumble(pad).calls, 0);
}

// An SDL virtual pad whose rumble callback records the motor levels.
struct RumbleLog {
  // Number of times SDL called RecordRumble.
  int calls = 0;
  // The low- and high-frequency levels from the latest call.
  Uint16 low = 0, high = 0;
};
// A global, because RecordRumble has no other way to reach it: the descriptor's userdata is left
// empty.
RumbleLog g_rumble;

// Returning 0 reports the rumble as done to SDL.
int SDLCALL RecordRumble(void*, Uint16 low, Uint16 high) {
  ++g_rumble.calls;
  g_rumble.low = low;
  g_rumble.high = high;
  return 0;
}

// The SDL backend replaces the headless one for this test only. The last line switches it back, so
// later tests in the same run get the headless backend again.
TEST_F(InputTest, SdlPadRumblesThroughItsMotors) {
  hp::SetBackend(hp::Backend::Sdl);
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
  SDL_VirtualJoystickDesc desc{};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = 2;
  desc.nbuttons = 4;
  desc.Rumble = RecordRumble;
  int index = SDL_JoystickAttachVirtualEx(&desc);
  ASSERT_GE(index, 0) << SDL_GetError();
  // Cleared after attaching and before start-up, so the check that follows shows start-up itself
  // makes no rumble call.
  g_rumble = {};
  ASSERT_EQ(StartInputSystem(), 0);
  ASSERT_EQ(g_InputState.pad_count, 1);
  EXPECT_EQ(g_rumble.calls, 0);
  // Power 5000 drives only the strong motor, which SDL receives as the low-frequency level.
  ASSERT_EQ(StartJoypadVibration(1, 5000, -1), 0);
  EXPECT_EQ(g_rumble.low, 0xFFFF);  // strong motor only
  EXPECT_EQ(g_rumble.high, 0);
  ASSERT_EQ(StartJoypadVibration(1, 10000, -1), 0);
  EXPECT_EQ(g_rumble.low, 0xFFFF);
  EXPECT_EQ(g_rumble.high, 0xFFFF);
  EXPECT_EQ(StopJoypadVibration(1), 0);
  EXPECT_EQ(g_rumble.low, 0);
  EXPECT_EQ(g_rumble.high, 0);
  // Teardown order: the engine lets go of the pad before SDL detaches it. The flush drops the
  // queued device events, and the subsystem is shut down before the backend goes back to headless.
  EndInputSystem();
  SDL_JoystickDetachVirtual(index);
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
  hp::SetBackend(hp::Backend::Headless);
}

}  // namespace
