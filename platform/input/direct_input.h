// direct_input.h -- the DirectInput object and its devices (keyboard, mouse, joypads) over the input backend.
#pragma once

#include <cstdint>

#include "platform/input/device_event.h"

namespace tervalo::platform {

// Results: 0 and positive success, negative failure.
inline constexpr int DI_OK = 0;
inline constexpr int DI_NOEFFECT = 1;
inline constexpr int DI_POLLEDDEVICE = 2;
inline constexpr int DIERR_GENERIC = -1;
inline constexpr int DIERR_INVALIDPARAM = -2;
inline constexpr int DIERR_NOTACQUIRED = -3;
inline constexpr int DIERR_INPUTLOST = -4;
inline constexpr int DIERR_OBJECTNOTFOUND = -5;
inline constexpr int DIERR_UNPLUGGED = -6;
inline constexpr int DIERR_NOTINITIALIZED = -7;
inline constexpr int DIERR_DEVICENOTREG = -8;
inline constexpr int DIERR_UNSUPPORTED = -9;

inline constexpr uint32_t DIRECTINPUT_VERSION_7 = 0x0700;
inline constexpr uint32_t DIRECTINPUT_VERSION_8 = 0x0800;

inline constexpr uint32_t DIDEVTYPE_JOYSTICK = 4;     // version 7's device type
inline constexpr uint32_t DI8DEVCLASS_GAMECTRL = 4;   // version 8's device class
inline constexpr uint32_t DIEDFL_ATTACHEDONLY = 1;
inline constexpr int DIENUM_STOP = 0;
inline constexpr int DIENUM_CONTINUE = 1;

inline constexpr uint32_t DISCL_EXCLUSIVE = 1;
inline constexpr uint32_t DISCL_NONEXCLUSIVE = 2;
inline constexpr uint32_t DISCL_FOREGROUND = 4;
inline constexpr uint32_t DISCL_BACKGROUND = 8;

enum class DeviceKind : uint32_t { None, Mouse, Keyboard, Joystick };

// A device (or instance) id: the kind, and for a joypad the backend's id of it.
struct DeviceGuid {
  DeviceKind kind;
  int32_t id;
};
inline constexpr DeviceGuid GUID_SysMouse{DeviceKind::Mouse, 0};
inline constexpr DeviceGuid GUID_SysKeyboard{DeviceKind::Keyboard, 0};

struct DIDATAFORMAT {
  DeviceKind kind;
  uint32_t dwDataSize;
};
extern const DIDATAFORMAT c_dfDIMouse;
extern const DIDATAFORMAT c_dfDIKeyboard;
extern const DIDATAFORMAT c_dfDIJoystick;

// Properties.
inline constexpr int DIPROP_BUFFERSIZE = 1;
inline constexpr int DIPROP_RANGE = 4;
inline constexpr int DIPROP_DEADZONE = 5;
inline constexpr uint32_t DIPH_DEVICE = 0;
inline constexpr uint32_t DIPH_BYOFFSET = 1;

struct DIPROPHEADER {
  uint32_t dwSize;
  uint32_t dwHeaderSize;
  uint32_t dwObj;  // with DIPH_BYOFFSET: the offset of the axis in DIJOYSTATE
  uint32_t dwHow;
};
struct DIPROPDWORD {
  DIPROPHEADER diph;
  uint32_t dwData;
};
struct DIPROPRANGE {
  DIPROPHEADER diph;
  int32_t lMin;
  int32_t lMax;
};

// A joypad's state. Axes not present read 0; POV values are hundredths of a degree, all bits set when centred.
struct DIJOYSTATE {
  int32_t lX, lY, lZ, lRx, lRy, lRz;
  int32_t rglSlider[2];
  uint32_t rgdwPOV[4];
  uint8_t rgbButtons[32];  // bit 7: down
};
static_assert(sizeof(DIJOYSTATE) == 80);
inline constexpr uint32_t DIJOFS_X = 0;
inline constexpr uint32_t DIJOFS_Y = 4;
inline constexpr uint32_t DIJOFS_Z = 8;
inline constexpr uint32_t DIJOFS_RX = 12;
inline constexpr uint32_t DIJOFS_RY = 16;
inline constexpr uint32_t DIJOFS_RZ = 20;

struct DIMOUSESTATE {
  int32_t lX, lY, lZ;
  uint8_t rgbButtons[4];
};

struct DIDEVICEINSTANCEA {
  uint32_t dwSize;
  DeviceGuid guidInstance;
  DeviceGuid guidProduct;
  uint32_t dwDevType;
  char tszInstanceName[260];
  char tszProductName[260];
};

using LPDIENUMDEVICESCALLBACKA = int (*)(const DIDEVICEINSTANCEA* instance, void* context);

class DirectInput;
class DirectInputEffect;
struct DIEFFECT;
enum class EffectGuid : uint32_t;

// One device. The keyboard's state is 256 bytes indexed by the engine's key codes, bit 7 set while down;
// a joypad's is DIJOYSTATE with its axes scaled to each axis's range and dead zone.
class DirectInputDevice {
 public:
  int SetDataFormat(const DIDATAFORMAT* format);
  int SetCooperativeLevel(void* window, uint32_t flags);
  int SetProperty(int property, const DIPROPHEADER* header);
  int GetDeviceInfo(DIDEVICEINSTANCEA* instance);
  int SetEventNotification(DeviceEvent* event);
  int Acquire();
  int Unacquire();
  int Poll();
  int GetDeviceState(uint32_t size, void* data);
  // Joypads with rumble motors (force_feedback.cpp); DIERR_UNSUPPORTED without them.
  int CreateEffect(EffectGuid guid, const DIEFFECT* effect, DirectInputEffect** out, void* outer);
  uint32_t Release();

 private:
  friend class DirectInput;
  struct AxisSetting {
    int32_t min;
    int32_t max;
    uint32_t dead_zone;  // in 1/10000 of the half range around the centre
  };
  DirectInputDevice(DeviceKind kind, int id, int axis_count, const char* name);
  int ReadJoystick(DIJOYSTATE* state);

  DeviceKind kind_;
  int id_;
  int axis_count_;
  const DIDATAFORMAT* format_ = nullptr;
  bool acquired_ = false;
  uint32_t cooperative_flags_ = 0;
  DeviceEvent* event_ = nullptr;
  AxisSetting axes_[8];
  char name_[260];
};

class DirectInput {
 public:
  explicit DirectInput(uint32_t version) : version_(version) {}
  int Initialize(void* instance, uint32_t version);
  int CreateDevice(const DeviceGuid& guid, DirectInputDevice** device);    // version 8's name
  int CreateDeviceEx(const DeviceGuid& guid, DirectInputDevice** device);  // version 7's name
  int EnumDevices(uint32_t device_type, LPDIENUMDEVICESCALLBACKA callback, void* context, uint32_t flags);
  uint32_t Release();

 private:
  uint32_t version_;
  bool initialized_ = false;
  bool joypads_started_ = false;
};

// Stands for creating the DirectInput 7 (version 7) or 8 (version 8) object: DI_OK and the object, or a
// failure and null.
int CreateDirectInput(int version, DirectInput** object);

// Scales a raw axis value (-32768..32767) into [min, max] with a dead zone in 1/10000 of the half range.
int32_t ScaleJoypadAxis(int raw, int32_t min, int32_t max, uint32_t dead_zone);

}  // namespace tervalo::platform
