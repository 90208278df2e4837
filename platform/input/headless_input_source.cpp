// headless_input_source.cpp -- keys and joypads that tests set, and the script of frames -> keys.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "platform/input/headless_input.h"
#include "platform/input/input_source.h"
#include "platform/input/key_mapping.h"
#include "platform/kernel/clock.h"

namespace tervalo::platform {
namespace {

// Fixed number of slots: AttachHeadlessJoypad returns -1 once every slot is taken.
constexpr int kMaxJoypads = 16;

struct HeadlessJoypad {
  int id;  // 0: free slot
  // Attach counter. Attached() sorts by it, so device indices follow attach order, not slot
  // position.
  int order;
  char name[SOURCE_NAME_SIZE];
  JoypadSnapshot state;
  bool has_rumble;
  HeadlessRumble rumble;
};

struct HeadlessInput {
  uint8_t keys[SDL_NUM_SCANCODES] = {};
  std::vector<HeadlessKeyStep> script;
  int frame = -1;
  uint32_t last_read_time = 0;
  int read_count = 0;
  HeadlessJoypad joypads[kMaxJoypads] = {};
  // Ids start at 1 because id 0 marks a free slot. Ids only grow until ResetHeadlessInput, so a
  // detached pad's id is not reused before then.
  int next_id = 1;
  int next_order = 0;
};

// A function-local static, created on first use and shared by every test call and every backend
// read.
HeadlessInput& State() {
  static HeadlessInput state;
  return state;
}

HeadlessJoypad* FindJoypad(int id) {
  // Rejecting ids of 0 or less keeps free slots, whose id is 0, from ever matching.
  if (id <= 0) return nullptr;
  for (HeadlessJoypad& joypad : State().joypads) {
    if (joypad.id == id) return &joypad;
  }
  return nullptr;
}

// The attached joypads in attach order.
int Attached(HeadlessJoypad** list) {
  int count = 0;
  for (HeadlessJoypad& joypad : State().joypads) {
    if (joypad.id != 0) list[count++] = &joypad;
  }
  // Example: attach A (slot 0) and B (slot 1), detach A, then attach C, which reuses slot 0. The
  // list is B, C, so device index 0 is B.
  std::sort(list, list + count, [](const HeadlessJoypad* a, const HeadlessJoypad* b) { return a->order < b->order; });
  return count;
}

HeadlessJoypad* JoypadAt(int index) {
  HeadlessJoypad* list[kMaxJoypads];
  int count = Attached(list);
  // An index outside 0..count-1 gives null.
  return index >= 0 && index < count ? list[index] : nullptr;
}

void PressKeyCode(uint8_t* down, int key_code) {
  SDL_Scancode scancode = KeyCodeToScancode(key_code);
  // Key codes with no scan code are skipped.
  if (scancode != SDL_SCANCODE_UNKNOWN) down[scancode] = 1;
}

}  // namespace

void SetHeadlessKey(int key_code, bool down) {
  // Codes outside 0..255 are ignored. Codes with no scan code map to SDL_SCANCODE_UNKNOWN, which
  // SetHeadlessScancode rejects.
  if (key_code < 0 || key_code > 255) return;
  SetHeadlessScancode(KeyCodeToScancode(key_code), down);
}

void SetHeadlessScancode(SDL_Scancode scancode, bool down) {
  if (scancode <= SDL_SCANCODE_UNKNOWN || scancode >= SDL_NUM_SCANCODES) return;
  State().keys[scancode] = down ? 1 : 0;
  // Watchers are notified on every call, even when the key already had that state.
  SourceNotifyKeyboard();
}

void ReleaseAllHeadlessKeys() {
  std::memset(State().keys, 0, sizeof(State().keys));
  SourceNotifyKeyboard();
}

void HoldHeadlessKeys(const std::vector<int>& key_codes) {
  // Clearing first makes the list exact: keys held before but missing from the list are released.
  std::memset(State().keys, 0, sizeof(State().keys));
  for (int key_code : key_codes) {
    if (key_code >= 0 && key_code <= 255) PressKeyCode(State().keys, key_code);
  }
  SourceNotifyKeyboard();
}

void SetHeadlessKeyScript(std::vector<HeadlessKeyStep> steps) {
  State().script = std::move(steps);
  SourceNotifyKeyboard();
}

// Does not notify watchers and does not reset the frame counter.
void ClearHeadlessKeyScript() { State().script.clear(); }
int GetHeadlessInputFrame() { return State().frame; }
int GetHeadlessKeyboardReadCount() { return State().read_count; }

static void HeadlessReadKeys(uint8_t* down) {
  HeadlessInput& state = State();
  uint32_t now = timeGetTime();
  // The first read always moves the frame from -1 to 0. After that, the frame advances only when
  // the millisecond clock changed. Example: reads at 100, 100 and 101 ms fall in frames 0, 0 and
  // 1.
  if (state.read_count == 0 || now != state.last_read_time) ++state.frame;
  state.last_read_time = now;
  ++state.read_count;
  // The individually set keys come first, and the script's keys are added on top of them.
  std::memcpy(down, state.keys, SDL_NUM_SCANCODES);
  const HeadlessKeyStep* current = nullptr;
  for (const HeadlessKeyStep& step : state.script) {
    // The last step whose frame is already reached wins, which depends on the steps being in
    // rising order. Example: with steps {0: [A]} and {5: [B]}, frames 0 to 4 hold A and frames 5
    // on hold B.
    if (step.frame <= state.frame) current = &step;
  }
  if (current == nullptr) return;
  for (int key_code : current->key_codes) PressKeyCode(down, key_code);
}

int AttachHeadlessJoypad(const char* name, int axes, int buttons, int hats) {
  HeadlessInput& state = State();
  for (HeadlessJoypad& joypad : state.joypads) {
    if (joypad.id != 0) continue;
    // Resetting the slot also clears any previous pad's axes, buttons, rumble flag and rumble
    // record.
    joypad = {};
    joypad.id = state.next_id++;
    joypad.order = state.next_order++;
    std::snprintf(joypad.name, sizeof(joypad.name), "%s", name != nullptr ? name : "");
    // Counts are clamped to the snapshot's arrays, so the setters below can never index past them.
    joypad.state.axis_count = std::clamp(axes, 0, SOURCE_MAX_AXES);
    joypad.state.button_count = std::clamp(buttons, 0, SOURCE_MAX_BUTTONS);
    joypad.state.hat_count = std::clamp(hats, 0, SOURCE_MAX_HATS);
    return joypad.id;
  }
  return -1;
}

void DetachHeadlessJoypad(int id) {
  HeadlessJoypad* joypad = FindJoypad(id);
  if (joypad == nullptr) return;
  *joypad = {};
  SourceNotifyJoypad(id);
}

void SetHeadlessJoypadAxis(int id, int axis, int value) {
  HeadlessJoypad* joypad = FindJoypad(id);
  if (joypad == nullptr || axis < 0 || axis >= joypad->state.axis_count) return;
  joypad->state.axes[axis] = static_cast<int16_t>(std::clamp(value, -32768, 32767));
  SourceNotifyJoypad(id);
}

void SetHeadlessJoypadButton(int id, int button, bool down) {
  HeadlessJoypad* joypad = FindJoypad(id);
  if (joypad == nullptr || button < 0 || button >= joypad->state.button_count) return;
  joypad->state.buttons[button] = down ? 1 : 0;
  SourceNotifyJoypad(id);
}

void SetHeadlessJoypadHat(int id, int hat, int position) {
  HeadlessJoypad* joypad = FindJoypad(id);
  if (joypad == nullptr || hat < 0 || hat >= joypad->state.hat_count) return;
  // Only the four direction bits are kept.
  joypad->state.hats[hat] = static_cast<uint8_t>(position & 0x0F);
  SourceNotifyJoypad(id);
}

void ResetHeadlessInput() {
  // Replaces everything, including the script, the frame counter and both id counters.
  State() = HeadlessInput();
  SetDirectInputVersionsAvailable(true, true);
}

static int HeadlessJoypadCount() {
  HeadlessJoypad* list[kMaxJoypads];
  return Attached(list);
}

static int HeadlessJoypadIdAt(int index) {
  HeadlessJoypad* joypad = JoypadAt(index);
  return joypad != nullptr ? joypad->id : -1;
}

static int HeadlessJoypadName(int index, char* name, int size) {
  HeadlessJoypad* joypad = JoypadAt(index);
  if (joypad == nullptr || size <= 0) return -1;
  // The name is truncated to fit within size bytes, including its terminator.
  std::snprintf(name, static_cast<size_t>(size), "%s", joypad->name);
  return 0;
}

static int HeadlessJoypadAttached(int id) { return FindJoypad(id) != nullptr ? 1 : 0; }

void SetHeadlessJoypadRumble(int id, bool has_rumble) {
  // Unknown ids are ignored.
  if (HeadlessJoypad* joypad = FindJoypad(id)) joypad->has_rumble = has_rumble;
}

HeadlessRumble GetHeadlessJoypadRumble(int id) {
  HeadlessJoypad* joypad = FindJoypad(id);
  return joypad != nullptr ? joypad->rumble : HeadlessRumble{};
}

static int HeadlessJoypadHasRumble(int id) {
  HeadlessJoypad* joypad = FindJoypad(id);
  return joypad != nullptr && joypad->has_rumble ? 1 : 0;
}

static int HeadlessJoypadRumble(int id, uint16_t strong, uint16_t weak, uint32_t milliseconds) {
  HeadlessJoypad* joypad = FindJoypad(id);
  if (joypad == nullptr || !joypad->has_rumble) return -1;
  // Records the call count and the last levels and duration asked, for tests to inspect. Calls to
  // pads without rumble fail and are not recorded.
  joypad->rumble = {joypad->rumble.calls + 1, strong, weak, milliseconds};
  return 0;
}

static int HeadlessReadJoypad(int id, JoypadSnapshot* snapshot) {
  HeadlessJoypad* joypad = FindJoypad(id);
  if (joypad == nullptr) return -1;
  *snapshot = joypad->state;
  return 0;
}

namespace {

// The headless machine has no mouse, and its joypads are attached by the test, not opened or polled.
uint32_t NoMouseButtons() { return 0; }
int NothingToStart() { return 0; }
void NothingToDo() {}
void NothingToClose(int /*id*/) {}
// Opening succeeds only while the test has the pad attached.
int OpenAttachedJoypad(int id) { return HeadlessJoypadAttached(id) ? 0 : -1; }

}  // namespace

const InputBackend& HeadlessInputBackend() {
  // Built once, on first call. Every later call returns the same table.
  static const InputBackend backend = {
      .read_keys = HeadlessReadKeys,
      .mouse_buttons = NoMouseButtons,
      .start_joypads = NothingToStart,
      .stop_joypads = NothingToDo,
      .joypad_count = HeadlessJoypadCount,
      .joypad_id_at = HeadlessJoypadIdAt,
      .joypad_name = HeadlessJoypadName,
      .open_joypad = OpenAttachedJoypad,
      .close_joypad = NothingToClose,
      .read_joypad = HeadlessReadJoypad,
      .poll_joypads = NothingToDo,
      .joypad_has_rumble = HeadlessJoypadHasRumble,
      .joypad_rumble = HeadlessJoypadRumble,
  };
  return backend;
}

}  // namespace tervalo::platform
