// sdl_input_source.cpp -- keys, mouse buttons and joypads read from SDL2 (the frame's pump keeps them current).
#include <algorithm>
#include <cstring>
#include <string>

#include "platform/input/input_source.h"
#include "platform/kernel/text_encoding.h"
#include "platform/sdl/sdl_api.h"

namespace tervalo::platform {
namespace {

// Turns SDL's key and joystick events into change notifications.
int WatchInputEvents(void* /*user_data*/, SDL_Event* event) {
  // For joystick events, which is the instance id, the same id that SourceWatchJoypad registers
  // with.
  switch (event->type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      SourceNotifyKeyboard();
      break;
    case SDL_JOYAXISMOTION:
      SourceNotifyJoypad(event->jaxis.which);
      break;
    case SDL_JOYBALLMOTION:
      SourceNotifyJoypad(event->jball.which);
      break;
    case SDL_JOYHATMOTION:
      SourceNotifyJoypad(event->jhat.which);
      break;
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
      SourceNotifyJoypad(event->jbutton.which);
      break;
    default:
      break;
  }
  // SDL ignores the return value of an event watch; events are passed on either way.
  return 1;
}

// Makes sure the event watch is added only once, whether a keyboard read or a joypad start comes
// first.
bool g_watch_added = false;

void AddWatchOnce() {
  if (g_watch_added) return;
  SDL_AddEventWatch(WatchInputEvents, nullptr);
  g_watch_added = true;
}

// Scans the current device indices for the instance id; -1 when it is no longer attached.
int DeviceIndexOf(int id) {
  int count = SDL_NumJoysticks();
  for (int index = 0; index < count; ++index) {
    if (SDL_JoystickGetDeviceInstanceID(index) == id) return index;
  }
  return -1;
}

void SdlReadKeys(uint8_t* down) {
  int count = 0;
  const Uint8* state = SDL_GetKeyboardState(&count);
  // SDL's array may be shorter than SDL_NUM_SCANCODES, which is why the buffer is zeroed first; a
  // longer array is cut to fit the buffer.
  if (count > SDL_NUM_SCANCODES) count = SDL_NUM_SCANCODES;
  std::memset(down, 0, SDL_NUM_SCANCODES);
  if (state != nullptr && count > 0) std::memcpy(down, state, static_cast<size_t>(count));
  AddWatchOnce();
}

uint32_t SdlMouseButtons() {
  Uint32 buttons = SDL_GetMouseState(nullptr, nullptr);
  uint32_t result = 0;
  // SDL's right and middle masks are remapped to this layout: bit 1 is right and bit 2 is middle.
  if (buttons & SDL_BUTTON_LMASK) result |= 1;
  if (buttons & SDL_BUTTON_RMASK) result |= 2;
  if (buttons & SDL_BUTTON_MMASK) result |= 4;
  return result;
}

int SdlStartJoypads() {
  // Returns -1 if the SDL library cannot be loaded or the joystick subsystem fails to start. The
  // event watch is added only once one of them succeeds.
  if (!LoadSdl(nullptr)) return -1;
  if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return -1;
  AddWatchOnce();
  return 0;
}

void SdlStopJoypads() { SDL_QuitSubSystem(SDL_INIT_JOYSTICK); }

int SdlJoypadCount() {
  int count = SDL_NumJoysticks();
  // A negative error count from SDL is reported as no joypads.
  return count > 0 ? count : 0;
}

int SdlJoypadIdAt(int index) {
  if (index < 0 || index >= SdlJoypadCount()) return -1;
  return SDL_JoystickGetDeviceInstanceID(index);
}

int SdlJoypadName(int index, char* name, int size) {
  if (size <= 0) return -1;
  // Cleared first, so every failure after this point leaves an empty string.
  name[0] = '\0';
  const char* utf8 = SDL_JoystickNameForIndex(index);
  if (utf8 == nullptr) return -1;
  std::string text = Utf8ToEngineText(utf8);
  // Keeps at most size - 1 bytes of the converted text. Example: size 8 and 10 bytes of text copy
  // 7 bytes, then the terminator.
  size_t length = text.size() < static_cast<size_t>(size - 1) ? text.size() : static_cast<size_t>(size - 1);
  std::memcpy(name, text.data(), length);
  name[length] = '\0';
  return 0;
}

int SdlOpenJoypad(int id) {
  int index = DeviceIndexOf(id);
  if (index < 0) return -1;
  // The handle is not stored: later calls find the open joystick again from its instance id.
  return SDL_JoystickOpen(index) != nullptr ? 0 : -1;
}

void SdlCloseJoypad(int id) {
  SDL_Joystick* joystick = SDL_JoystickFromInstanceID(id);
  // Nothing happens if the joystick is not open.
  if (joystick != nullptr) SDL_JoystickClose(joystick);
}

int SdlJoypadHasRumble(int id) {
  SDL_Joystick* joystick = SDL_JoystickFromInstanceID(id);
  // A pad that is not open counts as having no rumble.
  return joystick != nullptr && SDL_JoystickHasRumble(joystick) == SDL_TRUE ? 1 : 0;
}

int SdlJoypadRumble(int id, uint16_t strong, uint16_t weak, uint32_t milliseconds) {
  SDL_Joystick* joystick = SDL_JoystickFromInstanceID(id);
  return joystick != nullptr && SDL_JoystickRumble(joystick, strong, weak, milliseconds) == 0 ? 0 : -1;
}

int SdlReadJoypad(int id, JoypadSnapshot* snapshot) {
  SDL_Joystick* joystick = SDL_JoystickFromInstanceID(id);
  // A handle that is still open but unplugged reads as detached.
  if (joystick == nullptr || !SDL_JoystickGetAttached(joystick)) return -1;
  // Zeroing first means any axes, buttons or hats beyond the pad's counts read 0.
  std::memset(snapshot, 0, sizeof(*snapshot));
  snapshot->axis_count = std::clamp(SDL_JoystickNumAxes(joystick), 0, SOURCE_MAX_AXES);
  snapshot->button_count = std::clamp(SDL_JoystickNumButtons(joystick), 0, SOURCE_MAX_BUTTONS);
  snapshot->hat_count = std::clamp(SDL_JoystickNumHats(joystick), 0, SOURCE_MAX_HATS);
  for (int axis = 0; axis < SOURCE_MAX_AXES && axis < snapshot->axis_count; ++axis) {
    snapshot->axes[axis] = SDL_JoystickGetAxis(joystick, axis);
  }
  for (int button = 0; button < SOURCE_MAX_BUTTONS && button < snapshot->button_count; ++button) {
    snapshot->buttons[button] = SDL_JoystickGetButton(joystick, button) ? 1 : 0;
  }
  for (int hat = 0; hat < SOURCE_MAX_HATS && hat < snapshot->hat_count; ++hat) {
    // SDL's hat value is stored as is, in the same bit layout as SOURCE_HAT_*.
    snapshot->hats[hat] = SDL_JoystickGetHat(joystick, hat);
  }
  return 0;
}

void SdlPollJoypads() {
  // Skips the update while the joystick subsystem is not started.
  if (SDL_WasInit(SDL_INIT_JOYSTICK)) SDL_JoystickUpdate();
}

}  // namespace

const InputBackend& SdlInputBackend() {
  // Built once, on first call. Every later call returns the same table.
  static const InputBackend backend = {
      .read_keys = SdlReadKeys,
      .mouse_buttons = SdlMouseButtons,
      .start_joypads = SdlStartJoypads,
      .stop_joypads = SdlStopJoypads,
      .joypad_count = SdlJoypadCount,
      .joypad_id_at = SdlJoypadIdAt,
      .joypad_name = SdlJoypadName,
      .open_joypad = SdlOpenJoypad,
      .close_joypad = SdlCloseJoypad,
      .read_joypad = SdlReadJoypad,
      .poll_joypads = SdlPollJoypads,
      .joypad_has_rumble = SdlJoypadHasRumble,
      .joypad_rumble = SdlJoypadRumble,
  };
  return backend;
}

}  // namespace tervalo::platform
