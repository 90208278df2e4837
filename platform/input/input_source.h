// input_source.h -- what the input stand-ins read from a backend: keys (as SDL scan codes), mouse buttons, joypads.
#pragma once

#include <SDL_scancode.h>

#include <cstdint>

#include "platform/input/device_event.h"

namespace tervalo::platform {

inline constexpr int SOURCE_MAX_AXES = 8;
inline constexpr int SOURCE_MAX_BUTTONS = 32;
inline constexpr int SOURCE_MAX_HATS = 4;
inline constexpr int SOURCE_NAME_SIZE = 260;

// Hat positions, as SDL gives them (bit 0 up, 1 right, 2 down, 3 left).
inline constexpr uint8_t SOURCE_HAT_UP = 1;
inline constexpr uint8_t SOURCE_HAT_RIGHT = 2;
inline constexpr uint8_t SOURCE_HAT_DOWN = 4;
inline constexpr uint8_t SOURCE_HAT_LEFT = 8;

// A hat's direction in hundredths of a degree clockwise from up, or -1 when centred.
inline int SourceHatAngle(uint8_t hat) {
  static constexpr int kAngles[16] = {-1, 0, 9000, 4500, 18000, -1, 13500, -1,
                                      27000, 31500, -1, -1, 22500, -1, -1, -1};
  return kAngles[hat & 0x0F];
}

// One joypad's raw state: axes -32768..32767, buttons 0/1, hats as above.
struct JoypadSnapshot {
  int axis_count;
  int button_count;
  int hat_count;
  int16_t axes[SOURCE_MAX_AXES];
  uint8_t buttons[SOURCE_MAX_BUTTONS];
  uint8_t hats[SOURCE_MAX_HATS];
};

// Keyboard: fills `down` (SDL_NUM_SCANCODES bytes) with 1 for each scan code held.
void SourceReadKeys(uint8_t* down);
// Mouse buttons held: bit 0 left, 1 right, 2 middle.
uint32_t SourceMouseButtons();

// Joypads. A joypad is named by a device index while enumerating (0..count-1, in attach order) and by a
// stable id once opened. Start/stop bracket the use of joypads (reference counted).
int SourceStartJoypads();  // 0, or -1 when the backend has no joypad support
void SourceStopJoypads();
int SourceJoypadCount();
int SourceJoypadIdAt(int index);                          // the id of the device at `index`, or -1
int SourceJoypadName(int index, char* name, int size);    // engine text; 0 or -1
int SourceOpenJoypad(int id);                             // 0 or -1; reference counted
void SourceCloseJoypad(int id);
int SourceReadJoypad(int id, JoypadSnapshot* snapshot);   // 0, or -1 when it is no longer attached
void SourcePollJoypads();                                 // brings the joypads' state up to date
// Rumble: the strong (low-frequency) and weak (high-frequency) motor, 0..65535, for a time; 0 or -1.
int SourceJoypadHasRumble(int id);
int SourceJoypadRumble(int id, uint16_t strong, uint16_t weak, uint32_t milliseconds);

// Change notification: the event is set whenever the keyboard (or that joypad) changes.
void SourceWatchKeyboard(DeviceEvent* event);
void SourceWatchJoypad(int id, DeviceEvent* event);
void SourceUnwatch(DeviceEvent* event);
// The backends call these when something changed.
void SourceNotifyKeyboard();
void SourceNotifyJoypad(int id);

// What an input backend provides; sdl_input_source.cpp and headless_input_source.cpp fill it.
struct InputBackend {
  void (*read_keys)(uint8_t* down);
  uint32_t (*mouse_buttons)();
  int (*start_joypads)();
  void (*stop_joypads)();
  int (*joypad_count)();
  int (*joypad_id_at)(int index);
  int (*joypad_name)(int index, char* name, int size);
  int (*open_joypad)(int id);
  void (*close_joypad)(int id);
  int (*read_joypad)(int id, JoypadSnapshot* snapshot);
  void (*poll_joypads)();
  int (*joypad_has_rumble)(int id);
  int (*joypad_rumble)(int id, uint16_t strong, uint16_t weak, uint32_t milliseconds);
};

const InputBackend& SdlInputBackend();
const InputBackend& HeadlessInputBackend();
const InputBackend& ActiveInputBackend();

}  // namespace tervalo::platform
