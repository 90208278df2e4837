// headless_input.h -- the keys and joypads of the headless backend, set by tests (and by a script of frames).
#pragma once

#include <SDL_scancode.h>

#include <cstdint>
#include <vector>

namespace tervalo::platform {

// Keys by the engine's key codes (0..255; others are ignored) or by SDL scan code.
void SetHeadlessKey(int key_code, bool down);
void SetHeadlessScancode(SDL_Scancode scancode, bool down);
void ReleaseAllHeadlessKeys();
// Holds exactly these keys from now on (by key code), releasing every other: one call per frame.
void HoldHeadlessKeys(const std::vector<int>& key_codes);

// A script of frame -> keys held. From `frame` on (until the next step) exactly `key_codes` are held, on top
// of the keys set one by one above. A frame is each new millisecond of the clock at which the keyboard is
// read: the engine reads it at most once per millisecond, and a headless game's 16 ms frame reads it once.
struct HeadlessKeyStep {
  int frame;
  std::vector<int> key_codes;
};
void SetHeadlessKeyScript(std::vector<HeadlessKeyStep> steps);  // steps in rising frame order
void ClearHeadlessKeyScript();
int GetHeadlessInputFrame();       // the frame the last keyboard read fell in (-1 before the first read)
int GetHeadlessKeyboardReadCount();  // keyboard reads so far, for tests of the poll's pacing

// Joypads: attached in order (their device index is the attach order among those attached).
// Returns an id, or -1 when 16 are attached already.
int AttachHeadlessJoypad(const char* name, int axes, int buttons, int hats);
void DetachHeadlessJoypad(int id);
void SetHeadlessJoypadAxis(int id, int axis, int value);  // -32768..32767
void SetHeadlessJoypadButton(int id, int button, bool down);
void SetHeadlessJoypadHat(int id, int hat, int position);  // SDL_HAT_* bits
// Rumble motors: a pad has none until given them; it reports the levels last asked and how often.
struct HeadlessRumble {
  int calls;
  uint16_t strong;
  uint16_t weak;
  uint32_t milliseconds;
};
void SetHeadlessJoypadRumble(int id, bool has_rumble);
HeadlessRumble GetHeadlessJoypadRumble(int id);

// Which DirectInput versions can be created (both, by default; either backend).
void SetDirectInputVersionsAvailable(bool version7, bool version8);

// Back to no keys, no script, no joypads, both DirectInput versions.
void ResetHeadlessInput();

}  // namespace tervalo::platform
