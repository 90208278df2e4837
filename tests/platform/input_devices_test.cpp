// input_devices_test.cpp -- the input stand-ins: key tables, axis scaling, devices and the joystick interface.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>

#include "engine/input/key_codes.h"
#include "platform/backend.h"
#include "platform/input/direct_input.h"
#include "platform/input/headless_input.h"
#include "platform/input/key_mapping.h"
#include "platform/input/windows_input.h"

using namespace tervalo::platform;
namespace tv = tervalo;

namespace {

// Each row gives the key code and the virtual key expected for one SDL scancode: keypad Enter and
// Return share VK_RETURN but keep key codes 0x9C and 0x1C apart, and both SDL_SCANCODE_UNKNOWN and
// SDL_NUM_SCANCODES, one past the table's end, must give 0 for both.
TEST(InputKeyMapping, ScanCodesGiveKeyCodesAndVirtualKeys) {
  struct Case {
    SDL_Scancode scancode;
    int key_code;
    int virtual_key;
  };
  const Case cases[] = {
      {SDL_SCANCODE_ESCAPE, tv::KEY_CODE_ESCAPE, VK_ESCAPE},
      {SDL_SCANCODE_Z, 0x2C, 'Z'},
      {SDL_SCANCODE_1, 0x02, '1'},
      {SDL_SCANCODE_KP_ENTER, 0x9C, VK_RETURN},
      {SDL_SCANCODE_RETURN, 0x1C, VK_RETURN},
      {SDL_SCANCODE_LSHIFT, 0x2A, VK_LSHIFT},
      {SDL_SCANCODE_RSHIFT, 0x36, VK_RSHIFT},
      {SDL_SCANCODE_LCTRL, 0x1D, VK_LCONTROL},
      {SDL_SCANCODE_RCTRL, 0x9D, VK_RCONTROL},
      {SDL_SCANCODE_LALT, 0x38, VK_LMENU},
      {SDL_SCANCODE_RALT, 0xB8, VK_RMENU},
      {SDL_SCANCODE_UP, 0xC8, VK_UP},
      {SDL_SCANCODE_LEFT, 0xCB, VK_LEFT},
      {SDL_SCANCODE_RIGHT, 0xCD, VK_RIGHT},
      {SDL_SCANCODE_DOWN, 0xD0, VK_DOWN},
      {SDL_SCANCODE_INSERT, 0xD2, VK_INSERT},
      {SDL_SCANCODE_DELETE, 0xD3, VK_DELETE},
      {SDL_SCANCODE_HOME, 0xC7, VK_HOME},
      {SDL_SCANCODE_END, 0xCF, VK_END},
      {SDL_SCANCODE_PAGEUP, 0xC9, VK_PRIOR},
      {SDL_SCANCODE_PAGEDOWN, 0xD1, VK_NEXT},
      {SDL_SCANCODE_KP_DIVIDE, 0xB5, VK_DIVIDE},
      {SDL_SCANCODE_KP_2, 0x50, VK_NUMPAD0 + 2},
      {SDL_SCANCODE_SEMICOLON, 0x27, VK_OEM_PLUS},
      {SDL_SCANCODE_APOSTROPHE, 0x92, VK_OEM_1},
      {SDL_SCANCODE_INTERNATIONAL3, 0x7D, VK_OEM_5},
      {SDL_SCANCODE_F12, 0x58, VK_F1 + 11},
      {SDL_SCANCODE_UNKNOWN, 0, 0},
      {SDL_NUM_SCANCODES, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ScancodeToKeyCode(c.scancode), c.key_code) << c.scancode;
    EXPECT_EQ(ScancodeToVirtualKey(c.scancode), c.virtual_key) << c.scancode;
  }
}

// Walks every key code from 0 to 255 and checks that each one with a scancode maps back to itself;
// codes with no scancode are skipped, but at least 100 must map.
TEST(InputKeyMapping, EveryKeyCodeGoesBackToAScanCodeThatGivesIt) {
  int mapped = 0;
  for (int key_code = 0; key_code < 256; ++key_code) {
    SDL_Scancode scancode = KeyCodeToScancode(key_code);
    if (scancode == SDL_SCANCODE_UNKNOWN) continue;
    ++mapped;
    EXPECT_EQ(ScancodeToKeyCode(scancode), key_code);
  }
  EXPECT_GE(mapped, 100);
  // Neither 0 nor a negative code may find a scancode.
  EXPECT_EQ(KeyCodeToScancode(0), SDL_SCANCODE_UNKNOWN);
  EXPECT_EQ(KeyCodeToScancode(-1), SDL_SCANCODE_UNKNOWN);
}

// The rows fit a dead zone counted in ten-thousandths of the half range. For example, 16384 is
// half way; 2500 takes the first quarter, so (0.5 - 0.25) / 0.75 of 1000 gives 333. With no dead
// zone the same input gives 500, 8191 falls inside the zone and gives 0, and a zone of 10000
// swallows the whole range.
TEST(InputAxisScaling, RawValuesScaleToTheRangeWithTheDeadZone) {
  struct Case {
    int raw;
    int32_t min, max;
    uint32_t dead_zone;
    int32_t value;
  };
  // For the range 0..65535 the centre, raw 0, comes out as 32768.
  const Case cases[] = {
      {-32768, -1000, 1000, 2500, -1000}, {32767, -1000, 1000, 2500, 1000}, {0, -1000, 1000, 2500, 0},
      {8191, -1000, 1000, 2500, 0},       {-8191, -1000, 1000, 2500, 0},    {16384, -1000, 1000, 2500, 333},
      {-16384, -1000, 1000, 2500, -333},  {16384, -1000, 1000, 0, 500},     {-32768, 0, 65535, 0, 0},
      {32767, 0, 65535, 0, 65535},        {0, 0, 65535, 0, 32768},          {32767, -1000, 1000, 10000, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ScaleJoypadAxis(c.raw, c.min, c.max, c.dead_zone), c.value)
        << c.raw << " in " << c.min << ".." << c.max << " dead zone " << c.dead_zone;
  }
}

// Resetting the headless input both before and after each test keeps pressed keys and attached
// joypads from leaking into the next test.
class HeadlessInputDevices : public ::testing::Test {
 protected:
  void SetUp() override {
    SetBackend(Backend::Headless);
    ResetHeadlessInput();
  }
  void TearDown() override { ResetHeadlessInput(); }
};

// Five presses are made but 300 is outside the 256-entry table and is dropped. Each sided modifier
// also sets its shared key: RSHIFT sets VK_RSHIFT and VK_SHIFT, LCTRL sets VK_LCONTROL and
// VK_CONTROL, plus VK_RETURN and 'A'. That makes 2 + 2 + 1 + 1 = 6 keys reading 0x80.
TEST_F(HeadlessInputDevices, GetKeyboardStateSetsTheSidedAndTheSharedKeys) {
  SetHeadlessScancode(SDL_SCANCODE_RSHIFT, true);
  SetHeadlessScancode(SDL_SCANCODE_LCTRL, true);
  SetHeadlessScancode(SDL_SCANCODE_KP_ENTER, true);
  SetHeadlessKey(tv::KEY_CODE_A, true);
  SetHeadlessKey(300, true);  // ignored
  uint8_t state[256];
  ASSERT_EQ(GetKeyboardState(state), 1);
  int down = 0;
  for (int key = 0; key < 256; ++key) down += state[key] == 0x80;
  EXPECT_EQ(down, 6);
  for (int key : {int{VK_RSHIFT}, int{VK_SHIFT}, int{VK_LCONTROL}, int{VK_CONTROL}, int{VK_RETURN}, int{'A'}}) EXPECT_EQ(state[key], 0x80);
}

// The device must go through Initialize, CreateDevice, SetDataFormat and Acquire in that order. An
// object made for version 8 refuses Initialize with version 7, a keyboard refuses the joystick
// format, and reads before Acquire fail.
TEST_F(HeadlessInputDevices, KeyboardDeviceNeedsAcquiringAndReadsKeyCodes) {
  DirectInput* input = nullptr;
  ASSERT_EQ(CreateDirectInput(8, &input), DI_OK);
  EXPECT_EQ(input->Initialize(nullptr, DIRECTINPUT_VERSION_7), DIERR_NOTINITIALIZED);
  ASSERT_EQ(input->Initialize(nullptr, DIRECTINPUT_VERSION_8), DI_OK);
  DirectInputDevice* keyboard = nullptr;
  ASSERT_EQ(input->CreateDevice(GUID_SysKeyboard, &keyboard), DI_OK);
  uint8_t keys[256];
  EXPECT_EQ(keyboard->Acquire(), DIERR_INVALIDPARAM);  // no data format yet
  EXPECT_EQ(keyboard->SetDataFormat(&c_dfDIJoystick), DIERR_INVALIDPARAM);
  ASSERT_EQ(keyboard->SetDataFormat(&c_dfDIKeyboard), DI_OK);
  EXPECT_EQ(keyboard->GetDeviceState(256, keys), DIERR_NOTACQUIRED);
  ASSERT_EQ(keyboard->Acquire(), DI_OK);
  // The state buffer must hold all 256 key codes, so 80 bytes are rejected.
  EXPECT_EQ(keyboard->GetDeviceState(80, keys), DIERR_INVALIDPARAM);
  SetHeadlessScancode(SDL_SCANCODE_KP_ENTER, true);
  SetHeadlessScancode(SDL_SCANCODE_RALT, true);
  ASSERT_EQ(keyboard->GetDeviceState(256, keys), DI_OK);
  // The state is indexed by key code, not virtual key: keypad Enter lands at 0x9C and right Alt at
  // 0xB8, as in the mapping table.
  for (int key = 0; key < 256; ++key) {
    EXPECT_EQ(keys[key], key == 0x9C || key == 0xB8 ? 0x80 : 0) << key;
  }
  DeviceEvent event;
  keyboard->SetEventNotification(&event);
  SetHeadlessKey(tv::KEY_CODE_B, true);
  EXPECT_TRUE(event.IsSignalled());
  keyboard->Release();
  // The event is cleared after Release so that only a signal from the later key-up could set it
  // again.
  event.Reset();
  SetHeadlessKey(tv::KEY_CODE_B, false);
  EXPECT_FALSE(event.IsSignalled());  // released devices no longer signal
  input->Release();
}

// The first flag stands for version 7 and the second for version 8. With 8 turned off, creating a
// version 8 object fails with a negative code and leaves the pointer null, while version 7 still
// succeeds.
TEST_F(HeadlessInputDevices, VersionsCanBeMadeUnavailable) {
  SetDirectInputVersionsAvailable(true, false);
  DirectInput* input = nullptr;
  EXPECT_LT(CreateDirectInput(8, &input), 0);
  EXPECT_EQ(input, nullptr);
  ASSERT_EQ(CreateDirectInput(7, &input), DI_OK);
  input->Release();
}

// The pad has 4 axes, 10 buttons and 1 hat, so caps report Z, R and POV. Slot 1 has no pad, and
// index 16 lies outside the slot range.
TEST_F(HeadlessInputDevices, JoystickInterfaceReportsCapsPositionsButtonsAndThePov) {
  int pad = AttachHeadlessJoypad("Stick", 4, 10, 1);
  JOYCAPSA caps;
  ASSERT_EQ(joyGetDevCapsA(0, &caps, sizeof(caps)), JOYERR_NOERROR);
  EXPECT_STREQ(caps.szPname, "Stick");
  EXPECT_EQ(caps.wNumAxes, 4u);
  EXPECT_EQ(caps.wNumButtons, 10u);
  EXPECT_EQ(caps.wCaps, JOYCAPS_HASZ | JOYCAPS_HASR | JOYCAPS_HASPOV);
  EXPECT_EQ(joyGetDevCapsA(1, &caps, sizeof(caps)), JOYERR_UNPLUGGED);
  EXPECT_EQ(joyGetDevCapsA(16, &caps, sizeof(caps)), JOYERR_PARMS);

  // Positions are the raw value plus 32768: -32768 gives 0, 32767 gives 0xFFFF, axis 2, never set,
  // gives 0x8000 and 0x3000 gives 0xB000. Buttons 0 and 9 form mask 0x201 with count 2. Right plus
  // down is 135 degrees, reported in hundredths as 13500.
  SetHeadlessJoypadAxis(pad, 0, -32768);
  SetHeadlessJoypadAxis(pad, 1, 32767);
  SetHeadlessJoypadAxis(pad, 3, 0x3000);
  SetHeadlessJoypadButton(pad, 0, true);
  SetHeadlessJoypadButton(pad, 9, true);
  SetHeadlessJoypadHat(pad, 0, SDL_HAT_RIGHT | SDL_HAT_DOWN);
  JOYINFOEX info;
  std::memset(&info, 0, sizeof(info));
  info.dwSize = sizeof(info);
  info.dwFlags = JOY_RETURNALL;
  ASSERT_EQ(joyGetPosEx(0, &info), JOYERR_NOERROR);
  EXPECT_EQ(info.dwXpos, 0u);
  EXPECT_EQ(info.dwYpos, 0xFFFFu);
  EXPECT_EQ(info.dwZpos, 0x8000u);
  EXPECT_EQ(info.dwRpos, 0xB000u);
  EXPECT_EQ(info.dwUpos, 0x7FFFu);  // no such axis: the centre
  EXPECT_EQ(info.dwButtons, 0x201u);
  EXPECT_EQ(info.dwButtonNumber, 2u);
  EXPECT_EQ(info.dwPOV, 13500u);
  // A dwSize smaller than the structure is rejected.
  info.dwSize = 40;
  EXPECT_EQ(joyGetPosEx(0, &info), JOYERR_PARMS);
  info.dwSize = sizeof(info);
  EXPECT_EQ(joyGetPosEx(5, &info), JOYERR_UNPLUGGED);
  DetachHeadlessJoypad(pad);
  EXPECT_EQ(joyGetPosEx(0, &info), JOYERR_UNPLUGGED);
}

// The sdl backend's joypads, through SDL's virtual joysticks: no hardware and no display needed.
class SdlInputDevices : public ::testing::Test {
 protected:
  // The virtual game controller has 6 axes, 24 buttons and 1 hat, opened so its axes, buttons and
  // hat can be driven directly.
  void SetUp() override {
    SetBackend(Backend::Sdl);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    index_ = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 24, 1);
    ASSERT_GE(index_, 0) << SDL_GetError();
    joystick_ = SDL_JoystickOpen(index_);
    ASSERT_NE(joystick_, nullptr);
  }
  void TearDown() override {
    if (joystick_ != nullptr) SDL_JoystickClose(joystick_);
    int count = SDL_NumJoysticks();
    // Virtual joysticks are detached from the highest index down, so detaching one never shifts
    // the indices still to be visited.
    for (int index = count - 1; index >= 0; --index) {
      if (SDL_JoystickIsVirtual(index)) SDL_JoystickDetachVirtual(index);
    }
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    SetBackend(Backend::Headless);
  }
  int index_ = -1;
  SDL_Joystick* joystick_ = nullptr;
};

// Copies the first device offered and stops the enumeration, so the context ends up holding
// exactly one instance.
int CollectJoypad(const DIDEVICEINSTANCEA* instance, void* context) {
  *static_cast<DIDEVICEINSTANCEA*>(context) = *instance;
  return DIENUM_STOP;
}

TEST_F(SdlInputDevices, AVirtualJoystickIsEnumeratedScaledAndLost) {
  DirectInput* input = nullptr;
  ASSERT_EQ(CreateDirectInput(7, &input), DI_OK);
  ASSERT_EQ(input->Initialize(nullptr, DIRECTINPUT_VERSION_7), DI_OK);
  DIDEVICEINSTANCEA found{};
  ASSERT_EQ(input->EnumDevices(DIDEVTYPE_JOYSTICK, CollectJoypad, &found, DIEDFL_ATTACHEDONLY), DI_OK);
  ASSERT_EQ(found.guidInstance.kind, DeviceKind::Joystick);
  EXPECT_EQ(found.guidInstance.id, SDL_JoystickInstanceID(joystick_));
  EXPECT_STRNE(found.tszInstanceName, "");

  DirectInputDevice* pad = nullptr;
  ASSERT_EQ(input->CreateDeviceEx(found.guidInstance, &pad), DI_OK);
  ASSERT_EQ(pad->SetDataFormat(&c_dfDIJoystick), DI_OK);
  // Only X gets the -1000..1000 range and the 2500 dead zone, so X should read 333 for a raw
  // 16384, as in the scaling test.
  DIPROPRANGE range{{sizeof(DIPROPRANGE), sizeof(DIPROPHEADER), DIJOFS_X, DIPH_BYOFFSET}, -1000, 1000};
  ASSERT_EQ(pad->SetProperty(DIPROP_RANGE, &range.diph), DI_OK);
  DIPROPDWORD dead_zone{{sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), DIJOFS_X, DIPH_BYOFFSET}, 2500};
  ASSERT_EQ(pad->SetProperty(DIPROP_DEADZONE, &dead_zone.diph), DI_OK);
  // Offset 40 lies beyond the joystick state's axis fields, so no object is found there.
  range.diph.dwObj = 40;  // past the axes
  EXPECT_EQ(pad->SetProperty(DIPROP_RANGE, &range.diph), DIERR_OBJECTNOTFOUND);
  DeviceEvent event;
  pad->SetEventNotification(&event);
  ASSERT_EQ(pad->Acquire(), DI_OK);

  SDL_JoystickSetVirtualAxis(joystick_, 0, 16384);
  SDL_JoystickSetVirtualAxis(joystick_, 1, -32768);
  SDL_JoystickSetVirtualButton(joystick_, 23, SDL_PRESSED);
  SDL_JoystickSetVirtualHat(joystick_, 0, SDL_HAT_LEFT);
  ASSERT_EQ(pad->Poll(), DI_OK);
  EXPECT_TRUE(event.IsSignalled());
  DIJOYSTATE state;
  ASSERT_EQ(pad->GetDeviceState(sizeof(state), &state), DI_OK);
  EXPECT_EQ(state.lX, 333);
  // The range was set only on X; Y keeps 0..65535, where raw -32768 is 0.
  EXPECT_EQ(state.lY, 0);  // no range set on Y: 0..65535
  EXPECT_EQ(state.rgbButtons[23], 0x80);
  EXPECT_EQ(state.rgbButtons[0], 0);
  // Hat left is 270 degrees, reported as 27000. The second POV has no hat and reads 0xFFFFFFFF.
  EXPECT_EQ(state.rgdwPOV[0], 27000u);
  EXPECT_EQ(state.rgdwPOV[1], 0xFFFFFFFFu);

  JOYINFOEX info{};
  info.dwSize = sizeof(info);
  info.dwFlags = JOY_RETURNALL;
  ASSERT_EQ(joyGetPosEx(static_cast<uint32_t>(index_), &info), JOYERR_NOERROR);
  // The joystick interface ignores the DirectInput range: X is just raw 16384 shifted by 32768.
  EXPECT_EQ(info.dwXpos, 16384u + 32768u);
  EXPECT_EQ(info.dwButtons, 1u << 23);

  SDL_JoystickClose(joystick_);
  // Clearing the pointer stops TearDown from closing the joystick a second time.
  joystick_ = nullptr;
  ASSERT_EQ(SDL_JoystickDetachVirtual(index_), 0);
  // After the virtual joystick is gone, Poll notices it. Reads then report the input as lost, and
  // a new Acquire reports the device as unplugged.
  pad->Poll();
  EXPECT_EQ(pad->GetDeviceState(sizeof(state), &state), DIERR_INPUTLOST);
  EXPECT_EQ(pad->Acquire(), DIERR_UNPLUGGED);
  EXPECT_EQ(joyGetPosEx(static_cast<uint32_t>(index_), &info), JOYERR_UNPLUGGED);
  pad->Release();
  input->Release();
  // Empties SDL's event queue so that events raised by this test's joystick cannot reach a later
  // test.
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

}  // namespace
