// keyboard.cpp -- the 256-entry key state: refreshed at most once per millisecond, through either path.
#include <cstring>

#include "engine/core/log.h"
#include "engine/core/frame_events.h"
#include "engine/core/startup.h"
#include "engine/core/system_state.h"
#include "engine/input/input.h"
#include "engine/input/input_system.h"
#include "engine/input/input_state.h"
#include "platform/input/windows_input.h"
#include "platform/kernel/clock.h"

namespace tervalo {

using namespace platform;  // the virtual-key names of the table

// The Windows path's copy table (Japanese layout); Return is read twice, also as the keypad's Enter.
const VirtualKeyMapEntry VirtualKeyMapTable[] = {
    {'A', KEY_CODE_A}, {'B', KEY_CODE_B}, {'C', KEY_CODE_C}, {'D', KEY_CODE_D}, {'E', KEY_CODE_E},
    {'F', KEY_CODE_F}, {'G', KEY_CODE_G}, {'H', KEY_CODE_H}, {'I', KEY_CODE_I}, {'J', KEY_CODE_J},
    {'K', KEY_CODE_K}, {'L', KEY_CODE_L}, {'M', KEY_CODE_M}, {'N', KEY_CODE_N}, {'O', KEY_CODE_O},
    {'P', KEY_CODE_P}, {'Q', KEY_CODE_Q}, {'R', KEY_CODE_R}, {'S', KEY_CODE_S}, {'T', KEY_CODE_T},
    {'U', KEY_CODE_U}, {'V', KEY_CODE_V}, {'W', KEY_CODE_W}, {'X', KEY_CODE_X}, {'Y', KEY_CODE_Y},
    {'Z', KEY_CODE_Z}, {'0', KEY_CODE_0}, {'1', KEY_CODE_1}, {'2', KEY_CODE_2}, {'3', KEY_CODE_3},
    {'4', KEY_CODE_4}, {'5', KEY_CODE_5}, {'6', KEY_CODE_6}, {'7', KEY_CODE_7}, {'8', KEY_CODE_8},
    {'9', KEY_CODE_9}, {VK_LEFT, KEY_CODE_LEFT}, {VK_UP, KEY_CODE_UP}, {VK_RIGHT, KEY_CODE_RIGHT},
    {VK_DOWN, KEY_CODE_DOWN}, {VK_OEM_PLUS, KEY_CODE_SEMICOLON}, {VK_OEM_1, KEY_CODE_COLON},
    {VK_OEM_4, KEY_CODE_LBRACKET}, {VK_OEM_6, KEY_CODE_RBRACKET}, {VK_OEM_3, KEY_CODE_AT},
    {VK_OEM_102, KEY_CODE_BACKSLASH}, {VK_OEM_COMMA, KEY_CODE_COMMA}, {VK_OEM_MINUS, KEY_CODE_MINUS},
    {VK_OEM_5, KEY_CODE_YEN}, {VK_OEM_PERIOD, KEY_CODE_PERIOD}, {VK_OEM_2, KEY_CODE_SLASH},
    {VK_DELETE, KEY_CODE_DELETE}, {VK_ESCAPE, KEY_CODE_ESCAPE}, {VK_SPACE, KEY_CODE_SPACE},
    {VK_BACK, KEY_CODE_BACK}, {VK_TAB, KEY_CODE_TAB}, {VK_RETURN, KEY_CODE_RETURN}, {VK_NUMPAD0, KEY_CODE_NUMPAD0},
    {VK_NUMPAD0 + 1, KEY_CODE_NUMPAD1}, {VK_NUMPAD0 + 2, KEY_CODE_NUMPAD2}, {VK_NUMPAD0 + 3, KEY_CODE_NUMPAD3},
    {VK_NUMPAD0 + 4, KEY_CODE_NUMPAD4}, {VK_NUMPAD0 + 5, KEY_CODE_NUMPAD5}, {VK_NUMPAD0 + 6, KEY_CODE_NUMPAD6},
    {VK_NUMPAD0 + 7, KEY_CODE_NUMPAD7}, {VK_NUMPAD0 + 8, KEY_CODE_NUMPAD8}, {VK_NUMPAD0 + 9, KEY_CODE_NUMPAD9},
    {VK_MULTIPLY, KEY_CODE_MULTIPLY}, {VK_ADD, KEY_CODE_ADD}, {VK_SUBTRACT, KEY_CODE_SUBTRACT},
    {VK_DECIMAL, KEY_CODE_DECIMAL}, {VK_DIVIDE, KEY_CODE_DIVIDE}, {VK_RETURN, KEY_CODE_NUMPADENTER},
    {VK_LSHIFT, KEY_CODE_LSHIFT}, {VK_RSHIFT, KEY_CODE_RSHIFT}, {VK_LCONTROL, KEY_CODE_LCONTROL},
    {VK_RCONTROL, KEY_CODE_RCONTROL}, {VK_PRIOR, KEY_CODE_PRIOR}, {VK_NEXT, KEY_CODE_NEXT}, {VK_END, KEY_CODE_END},
    {VK_HOME, KEY_CODE_HOME}, {VK_INSERT, KEY_CODE_INSERT}, {VK_LMENU, KEY_CODE_LMENU}, {VK_RMENU, KEY_CODE_RMENU},
    {VK_SCROLL, KEY_CODE_SCROLL}, {VK_CAPITAL, KEY_CODE_CAPITAL}, {VK_PAUSE, KEY_CODE_PAUSE}, {VK_F1, KEY_CODE_F1},
    {VK_F1 + 1, KEY_CODE_F2}, {VK_F1 + 2, KEY_CODE_F3}, {VK_F1 + 3, KEY_CODE_F4}, {VK_F1 + 4, KEY_CODE_F5},
    {VK_F1 + 5, KEY_CODE_F6}, {VK_F1 + 6, KEY_CODE_F7}, {VK_F1 + 7, KEY_CODE_F8}, {VK_F1 + 8, KEY_CODE_F9},
    {VK_F1 + 9, KEY_CODE_F10}, {VK_F1 + 10, KEY_CODE_F11}, {VK_F1 + 11, KEY_CODE_F12},
    {VIRTUAL_KEY_MAP_END, 0},
};

namespace {

// Set while this thread polls: a poll nested in the poll's own pass returns at once. Per thread, so that another
// thread polling never skips this thread's poll.
thread_local int t_poll_guard = 0;

// The Windows path is taken when DirectInput is not used at all, or not for the keyboard, when
// there is no keyboard device, or on Vista and later unless the DirectInput keyboard is kept.
bool UseWindowsPath() {
  const InputState& state = g_InputState;
  return state.direct_input_not_used == 1 || state.keyboard_not_direct_input == 1 ||
         state.keyboard_device == nullptr ||
         (state.keep_direct_input_keyboard == 0 && g_SystemState.info.os_version_code >= OS_VERSION_VISTA);
}

// Runs only on the input thread, since GetKeyboardState reports the calling thread's key state.
// The time is stamped before frame processing, so a poll nested in that processing within the same
// millisecond returns early. It also fills the three mouse buttons. Returns 1 when the table was
// refreshed.
int PollWindowsKeyboard() {
  InputState& state = g_InputState;
  if (!IsInputThread()) return 0;
  uint32_t now = timeGetTime();
  if (now == state.last_keyboard_poll_time) return 0;
  state.last_keyboard_poll_time = now;
  // A nonzero result from frame processing leaves the table as it was.
  if (ProcessFrameEventsInner() != 0) return 0;
  uint8_t windows_state[256];
  GetKeyboardState(windows_state);
  // Cleared first, so a key missing from VirtualKeyMapTable always reads up.
  std::memset(state.KeyStateTable, 0, sizeof(state.KeyStateTable));
  for (const VirtualKeyMapEntry* row = VirtualKeyMapTable; row->virtual_key != VIRTUAL_KEY_MAP_END; ++row) {
    // Windows key-state bytes use 0x80 as the down bit, the same bit IsKeyDown tests. Return
    // appears twice, so KEY_CODE_RETURN and KEY_CODE_NUMPADENTER both follow it.
    state.KeyStateTable[row->key_code] = windows_state[row->virtual_key];
  }
  state.windows_mouse_buttons[0] = (windows_state[VK_LBUTTON] & 0x80) ? 1 : 0;
  state.windows_mouse_buttons[1] = (windows_state[VK_RBUTTON] & 0x80) ? 1 : 0;
  state.windows_mouse_buttons[2] = (windows_state[VK_MBUTTON] & 0x80) ? 1 : 0;
  state.windows_mouse_buttons_filled = 1;
  return 1;
}

// Skipped within the same millisecond unless the keyboard event is signalled. The state is read
// straight into KeyStateTable. A failed read gets one Acquire and one more read. If either fails
// it returns 0 without stamping the time, so the next call tries again at once.
int PollDirectInputKeyboard() {
  InputState& state = g_InputState;
  uint32_t now = timeGetTime();
  bool signalled = state.keyboard_event != nullptr && state.keyboard_event->IsSignalled();
  if (now == state.last_keyboard_poll_time && !signalled) return 0;
  // The processing may end input (the DirectInput object goes with it).
  if (ProcessFrameEventsInner() != 0 || !IsDirectInputMode() || state.keyboard_device == nullptr) return 0;
  DirectInputDevice* device = state.keyboard_device;
  if (device->GetDeviceState(sizeof(state.KeyStateTable), state.KeyStateTable) < 0) {
    if (device->Acquire() < 0) return 0;
    if (device->GetDeviceState(sizeof(state.KeyStateTable), state.KeyStateTable) < 0) return 0;
  }
  // The clock is read again after success, so the stamp falls after the time the processing took.
  state.last_keyboard_poll_time = timeGetTime();
  if (state.keyboard_event != nullptr && state.keyboard_event->IsSignalled()) state.keyboard_event->Reset();
  // The right Shift is taken from the Windows state.
  uint8_t windows_state[256];
  GetKeyboardState(windows_state);
  // Only this one entry is replaced; every other key stays as DirectInput read it.
  state.KeyStateTable[KEY_CODE_RSHIFT] = windows_state[VK_RSHIFT];
  return 1;
}

}  // namespace

// Both paths run frame processing, which may lead back here. The thread-local flag turns such a
// nested call into a no-op returning 0. Returns 1 only when the table was refreshed.
int PollKeyboard() {
  if (t_poll_guard) return 0;
  t_poll_guard = 1;
  int result = UseWindowsPath() ? PollWindowsKeyboard() : PollDirectInputKeyboard();
  t_poll_guard = 0;
  return result;
}

// Each call polls first, so the answer is at most one millisecond old. An out-of-range code is
// logged and reads as 0.
int IsKeyDown(int key_code) {
  WaitWhileInactive();
  if (!IsInputStarted()) return StartInputForQuery();
  if (key_code < 0 || key_code >= KEY_STATE_TABLE_SIZE) {
    WriteLogFormat("キーコード %d は範囲外です in IsKeyDown", key_code);
    return 0;
  }
  PollKeyboard();
  return (g_InputState.KeyStateTable[key_code] & 0x80) ? 1 : 0;
}

}  // namespace tervalo
