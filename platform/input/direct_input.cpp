// direct_input.cpp -- the DirectInput object and devices: keyboard state by key code, joypads scaled to ranges.
#include "platform/input/direct_input.h"

#include <SDL_scancode.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/input/headless_input.h"
#include "platform/input/input_source.h"
#include "platform/input/key_mapping.h"

namespace tervalo::platform {

// Each format names the device kind it fits and the exact size GetDeviceState must be passed: the
// keyboard's is 256, one byte per key code.
const DIDATAFORMAT c_dfDIMouse{DeviceKind::Mouse, sizeof(DIMOUSESTATE)};
const DIDATAFORMAT c_dfDIKeyboard{DeviceKind::Keyboard, 256};
const DIDATAFORMAT c_dfDIJoystick{DeviceKind::Joystick, sizeof(DIJOYSTATE)};

namespace {

// CreateDirectInput makes a version only while its switch is on; both start on.
bool g_version7_available = true;
bool g_version8_available = true;

// An axis reads 0..65535 with no dead zone until the engine sets it.
constexpr int32_t kDefaultAxisMax = 65535;

}  // namespace

void SetDirectInputVersionsAvailable(bool version7, bool version8) {
  g_version7_available = version7;
  g_version8_available = version8;
}

// Worked example for range 0..65535: raw 16384 gives position about 0.50002 and, with no dead
// zone, 32767.5 + 0.50002 × 32767.5, rounded to 49152; with dead zone 2500 the unit becomes
// (0.50002 − 0.25) / 0.75 ≈ 0.33335, giving 43691.
int32_t ScaleJoypadAxis(int raw, int32_t min, int32_t max, uint32_t dead_zone) {
  // -1..1 around the centre; the raw range is not symmetric, so each half is scaled by its own length.
  double position = raw < 0 ? raw / 32768.0 : raw / 32767.0;
  // A dead zone of 10000 or more makes the whole travel dead, so every reading lands on the
  // centre.
  double zone = dead_zone >= 10000 ? 1.0 : dead_zone / 10000.0;
  double magnitude = std::fabs(position);
  // Inside the dead zone the axis reads the centre; outside it, the rest of the travel is
  // stretched back to 0..1, so the range ends are still reached.
  if (magnitude < zone || zone >= 1.0) {
    magnitude = 0.0;
  } else {
    magnitude = (magnitude - zone) / (1.0 - zone);
  }
  double unit = position < 0 ? -magnitude : magnitude;
  // The centre and half-width are computed in double so ranges near the int32 limits do not
  // overflow.
  double centre = (static_cast<double>(min) + static_cast<double>(max)) / 2.0;
  double half = (static_cast<double>(max) - static_cast<double>(min)) / 2.0;
  return static_cast<int32_t>(std::lround(centre + unit * half));
}

DirectInputDevice::DirectInputDevice(DeviceKind kind, int id, int axis_count, const char* name)
    : kind_(kind), id_(id), axis_count_(axis_count) {
  for (AxisSetting& axis : axes_) axis = {0, kDefaultAxisMax, 0};
  // snprintf cuts a long name to fit the buffer and always ends it with a NUL.
  std::snprintf(name_, sizeof(name_), "%s", name);
}

int DirectInputDevice::SetDataFormat(const DIDATAFORMAT* format) {
  // The format must match this device's kind; for example, the keyboard format is rejected on a
  // joystick.
  if (format == nullptr || format->kind != kind_) return DIERR_INVALIDPARAM;
  format_ = format;
  return DI_OK;
}

int DirectInputDevice::SetCooperativeLevel(void* /*window*/, uint32_t flags) {
  // Only the exclusive and nonexclusive flags together are rejected; any other flags are stored as
  // given.
  if ((flags & DISCL_EXCLUSIVE) && (flags & DISCL_NONEXCLUSIVE)) return DIERR_INVALIDPARAM;
  cooperative_flags_ = flags;
  return DI_OK;
}

int DirectInputDevice::SetProperty(int property, const DIPROPHEADER* header) {
  if (header == nullptr) return DIERR_INVALIDPARAM;
  // A buffer size is accepted and has no effect.
  if (property == DIPROP_BUFFERSIZE) return DI_OK;
  if (property != DIPROP_RANGE && property != DIPROP_DEADZONE) return DIERR_INVALIDPARAM;
  if (kind_ != DeviceKind::Joystick) return DIERR_INVALIDPARAM;
  int first = 0;
  int last = axis_count_ - 1;
  if (header->dwHow == DIPH_BYOFFSET) {
    // By offset, dwObj counts 4 bytes per axis, so offset 8 selects axis 2, which ReadJoystick
    // writes to lZ; an offset that is unaligned or past the pad's axes is not found.
    if (header->dwObj % 4 != 0 || header->dwObj / 4 >= static_cast<uint32_t>(axis_count_)) {
      return DIERR_OBJECTNOTFOUND;
    }
    first = last = static_cast<int>(header->dwObj / 4);
  } else if (header->dwHow != DIPH_DEVICE) {
    return DIERR_INVALIDPARAM;
  }
  if (property == DIPROP_RANGE) {
    const auto* range = reinterpret_cast<const DIPROPRANGE*>(header);
    // An empty or inverted range is rejected before any axis changes.
    if (range->lMin >= range->lMax) return DIERR_INVALIDPARAM;
    for (int axis = first; axis <= last; ++axis) {
      axes_[axis].min = range->lMin;
      axes_[axis].max = range->lMax;
    }
  } else {
    const auto* value = reinterpret_cast<const DIPROPDWORD*>(header);
    // The dead zone counts ten-thousandths of the travel; anything above 10000 is rejected.
    if (value->dwData > 10000) return DIERR_INVALIDPARAM;
    for (int axis = first; axis <= last; ++axis) axes_[axis].dead_zone = value->dwData;
  }
  return DI_OK;
}

int DirectInputDevice::GetDeviceInfo(DIDEVICEINSTANCEA* instance) {
  if (instance == nullptr) return DIERR_INVALIDPARAM;
  std::memset(instance, 0, sizeof(*instance));
  instance->dwSize = sizeof(*instance);
  // Both identifiers are built from the kind and id, so a guid taken from here or from EnumDevices
  // leads CreateDevice back to the same joypad.
  instance->guidInstance = {kind_, id_};
  instance->guidProduct = {kind_, id_};
  instance->dwDevType = kind_ == DeviceKind::Joystick ? DIDEVTYPE_JOYSTICK : 0;
  std::snprintf(instance->tszInstanceName, sizeof(instance->tszInstanceName), "%s", name_);
  std::snprintf(instance->tszProductName, sizeof(instance->tszProductName), "%s", name_);
  return DI_OK;
}

int DirectInputDevice::SetEventNotification(DeviceEvent* event) {
  // Any earlier event stops being watched first, so each device has at most one watched event;
  // null only removes it, and a mouse's event is stored but never watched.
  if (event_ != nullptr) SourceUnwatch(event_);
  event_ = event;
  if (event == nullptr) return DI_OK;
  if (kind_ == DeviceKind::Keyboard) SourceWatchKeyboard(event);
  if (kind_ == DeviceKind::Joystick) SourceWatchJoypad(id_, event);
  return DI_OK;
}

int DirectInputDevice::Acquire() {
  // Acquire needs a data format first, and a joypad must still be readable; acquiring twice gives
  // DI_NOEFFECT.
  if (format_ == nullptr) return DIERR_INVALIDPARAM;
  if (kind_ == DeviceKind::Joystick) {
    JoypadSnapshot snapshot;
    if (SourceReadJoypad(id_, &snapshot) != 0) return DIERR_UNPLUGGED;
  }
  if (acquired_) return DI_NOEFFECT;
  acquired_ = true;
  return DI_OK;
}

int DirectInputDevice::Unacquire() {
  if (!acquired_) return DI_NOEFFECT;
  acquired_ = false;
  return DI_OK;
}

int DirectInputDevice::Poll() {
  if (!acquired_) return DIERR_NOTACQUIRED;
  // Only joypads are polled; GetDeviceState reads keys and mouse buttons directly from the source.
  if (kind_ == DeviceKind::Joystick) SourcePollJoypads();
  return DI_OK;
}

int DirectInputDevice::ReadJoystick(DIJOYSTATE* state) {
  JoypadSnapshot snapshot;
  // A failed read means the joypad is gone: the device is unacquired, so later reads report not
  // acquired until Acquire succeeds again.
  if (SourceReadJoypad(id_, &snapshot) != 0) {
    acquired_ = false;
    return DIERR_INPUTLOST;
  }
  std::memset(state, 0, sizeof(*state));
  // Axis index order here is the same order that by-offset properties address.
  int32_t* axes[8] = {&state->lX,  &state->lY,  &state->lZ,           &state->lRx,
                      &state->lRy, &state->lRz, &state->rglSlider[0], &state->rglSlider[1]};
  for (int axis = 0; axis < snapshot.axis_count && axis < 8; ++axis) {
    const AxisSetting& setting = axes_[axis];
    *axes[axis] = ScaleJoypadAxis(snapshot.axes[axis], setting.min, setting.max, setting.dead_zone);
  }
  for (int hat = 0; hat < 4; ++hat) {
    // A hat beyond the pad's count, or one with a negative angle, reads 0xFFFFFFFF.
    int angle = hat < snapshot.hat_count ? SourceHatAngle(snapshot.hats[hat]) : -1;
    state->rgdwPOV[hat] = angle < 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(angle);
  }
  for (int button = 0; button < snapshot.button_count && button < 32; ++button) {
    // Pressed buttons read 0x80, and only the first 32 are reported.
    state->rgbButtons[button] = snapshot.buttons[button] ? 0x80 : 0;
  }
  return DI_OK;
}

int DirectInputDevice::GetDeviceState(uint32_t size, void* data) {
  if (data == nullptr || format_ == nullptr || size != format_->dwDataSize) return DIERR_INVALIDPARAM;
  if (!acquired_) return DIERR_NOTACQUIRED;
  if (kind_ == DeviceKind::Joystick) return ReadJoystick(static_cast<DIJOYSTATE*>(data));
  if (kind_ == DeviceKind::Keyboard) {
    // Keys come indexed by SDL scancode and are mapped to key codes; scancodes that map to 0 are
    // skipped.
    uint8_t down[SDL_NUM_SCANCODES];
    SourceReadKeys(down);
    auto* keys = static_cast<uint8_t*>(data);
    std::memset(keys, 0, 256);
    for (int scancode = 0; scancode < SDL_NUM_SCANCODES; ++scancode) {
      if (!down[scancode]) continue;
      int key_code = ScancodeToKeyCode(static_cast<SDL_Scancode>(scancode));
      if (key_code != 0) keys[key_code] = 0x80;
    }
    return DI_OK;
  }
  auto* mouse = static_cast<DIMOUSESTATE*>(data);
  std::memset(mouse, 0, sizeof(*mouse));
  uint32_t buttons = SourceMouseButtons();
  // Bit n of the source's button mask gives button n for the first three; motion fields stay zero.
  for (int button = 0; button < 3; ++button) mouse->rgbButtons[button] = (buttons >> button) & 1 ? 0x80 : 0;
  return DI_OK;
}

uint32_t DirectInputDevice::Release() {
  // Releasing drops the event watch and closes the joypad before the object deletes itself; it
  // must not be used afterwards.
  SetEventNotification(nullptr);
  if (kind_ == DeviceKind::Joystick) SourceCloseJoypad(id_);
  delete this;
  return 0;
}

int DirectInput::Initialize(void* /*instance*/, uint32_t version) {
  // Initialize must be given the same version the object was created with.
  if (version != version_) return DIERR_NOTINITIALIZED;
  if (!initialized_) {
    // Without joypad support the keyboard and mouse still work; the enumeration then finds nothing.
    joypads_started_ = SourceStartJoypads() == 0;
    initialized_ = true;
  }
  return DI_OK;
}

int DirectInput::CreateDevice(const DeviceGuid& guid, DirectInputDevice** device) {
  if (device == nullptr) return DIERR_INVALIDPARAM;
  *device = nullptr;
  if (!initialized_) return DIERR_NOTINITIALIZED;
  if (guid.kind == DeviceKind::Mouse || guid.kind == DeviceKind::Keyboard) {
    *device = new DirectInputDevice(guid.kind, 0, 0, guid.kind == DeviceKind::Mouse ? "Mouse" : "Keyboard");
    return DI_OK;
  }
  if (guid.kind != DeviceKind::Joystick || !joypads_started_) return DIERR_DEVICENOTREG;
  char name[SOURCE_NAME_SIZE] = "";
  int count = SourceJoypadCount();
  int index = 0;
  while (index < count && SourceJoypadIdAt(index) != guid.id) ++index;
  if (index == count || SourceOpenJoypad(guid.id) != 0) return DIERR_DEVICENOTREG;
  SourceJoypadName(index, name, sizeof(name));
  JoypadSnapshot snapshot;
  // The first read supplies the axis count; if it fails, the joypad just opened is closed again.
  if (SourceReadJoypad(guid.id, &snapshot) != 0) {
    SourceCloseJoypad(guid.id);
    return DIERR_DEVICENOTREG;
  }
  *device = new DirectInputDevice(DeviceKind::Joystick, guid.id, snapshot.axis_count, name);
  return DI_OK;
}

int DirectInput::CreateDeviceEx(const DeviceGuid& guid, DirectInputDevice** device) {
  return CreateDevice(guid, device);
}

int DirectInput::EnumDevices(uint32_t device_type, LPDIENUMDEVICESCALLBACKA callback, void* context,
                             uint32_t /*flags*/) {
  if (!initialized_) return DIERR_NOTINITIALIZED;
  if (callback == nullptr) return DIERR_INVALIDPARAM;
  // Only joypads are enumerated; any other type succeeds without calling the callback.
  if (device_type != DIDEVTYPE_JOYSTICK || !joypads_started_) return DI_OK;
  int count = SourceJoypadCount();
  for (int index = 0; index < count; ++index) {
    DIDEVICEINSTANCEA instance;
    std::memset(&instance, 0, sizeof(instance));
    instance.dwSize = sizeof(instance);
    int id = SourceJoypadIdAt(index);
    // Entries without a valid id are skipped.
    if (id < 0) continue;
    instance.guidInstance = {DeviceKind::Joystick, id};
    instance.guidProduct = instance.guidInstance;
    instance.dwDevType = DIDEVTYPE_JOYSTICK;
    SourceJoypadName(index, instance.tszInstanceName, sizeof(instance.tszInstanceName));
    std::memcpy(instance.tszProductName, instance.tszInstanceName, sizeof(instance.tszProductName));
    // DIENUM_STOP from the callback ends enumeration early, and the result is still DI_OK.
    if (callback(&instance, context) == DIENUM_STOP) break;
  }
  return DI_OK;
}

uint32_t DirectInput::Release() {
  if (joypads_started_) SourceStopJoypads();
  delete this;
  return 0;
}

int CreateDirectInput(int version, DirectInput** object) {
  if (object == nullptr) return DIERR_INVALIDPARAM;
  *object = nullptr;
  // Only versions 7 and 8 are made, each while its switch allows; otherwise the object stays null
  // and DIERR_DEVICENOTREG is returned.
  if (version == 7 && g_version7_available) *object = new DirectInput(DIRECTINPUT_VERSION_7);
  if (version == 8 && g_version8_available) *object = new DirectInput(DIRECTINPUT_VERSION_8);
  return *object != nullptr ? DI_OK : DIERR_DEVICENOTREG;
}

}  // namespace tervalo::platform
