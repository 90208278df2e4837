// windows_joystick.cpp -- joyGetDevCapsA and joyGetPosEx: joystick ids 0..15 are the joypads' device indices.
#include <cstdio>
#include <cstring>

#include "platform/input/input_source.h"
#include "platform/input/windows_input.h"

namespace tervalo::platform {
namespace {

// Bounds every joystick id and sizes the slot table; both public calls reject an id of 16 or more
// with JOYERR_PARMS before any slot is indexed.
constexpr uint32_t kJoystickIds = 16;

// Set only after the joypad source has started without error, so a failed start is retried on the
// next call.
bool g_started = false;
// For each device index, the joypad id this file currently holds open, or -1 when it holds none.
int g_open_ids[kJoystickIds] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

// The joypad now at device index `index`, kept open while it stays there. -1 when none.
int OpenJoystickId(uint32_t index) {
  if (!g_started) {
    if (SourceStartJoypads() != 0) return -1;
    g_started = true;
  }
  // The joypad at an index can change between calls, so the id is looked up again every time.
  int id = SourceJoypadIdAt(static_cast<int>(index));
  // When a different joypad now sits at this index, the old one is closed and the slot cleared
  // before opening, so a failed open leaves no stale id behind.
  if (id != g_open_ids[index]) {
    if (g_open_ids[index] >= 0) SourceCloseJoypad(g_open_ids[index]);
    g_open_ids[index] = -1;
    if (id < 0 || SourceOpenJoypad(id) != 0) return -1;
    g_open_ids[index] = id;
  }
  return id;
}

uint32_t Position(const JoypadSnapshot& snapshot, int axis) {
  // Axes the joypad lacks read as centred.
  if (axis >= snapshot.axis_count) return 0x7FFF;
  // Shifts a signed axis into 0..0xFFFF: -32768 gives 0, 0 gives 0x8000, 32767 gives 0xFFFF.
  return static_cast<uint32_t>(snapshot.axes[axis] + 32768);
}

}  // namespace

uint32_t joyGetDevCapsA(uint32_t id, JOYCAPSA* caps, uint32_t size) {
  // The size argument must equal sizeof(JOYCAPSA) exactly.
  if (caps == nullptr || size != sizeof(JOYCAPSA) || id >= kJoystickIds) return JOYERR_PARMS;
  int joypad = OpenJoystickId(id);
  JoypadSnapshot snapshot;
  // The snapshot is read without polling; only its counts are used here.
  if (joypad < 0 || SourceReadJoypad(joypad, &snapshot) != 0) return JOYERR_UNPLUGGED;
  std::memset(caps, 0, sizeof(*caps));
  char name[SOURCE_NAME_SIZE] = "";
  SourceJoypadName(static_cast<int>(id), name, sizeof(name));
  std::snprintf(caps->szPname, sizeof(caps->szPname), "%s", name);
  // The minimums stay 0 from the memset, so each reported range matches what Position produces.
  caps->wXmax = caps->wYmax = caps->wZmax = 0xFFFF;
  // Capped at six axes (X Y Z R U V); the flags follow the count, so five axes give HASZ, HASR and
  // HASU.
  int axes = snapshot.axis_count > 6 ? 6 : snapshot.axis_count;
  caps->wNumAxes = static_cast<uint32_t>(axes);
  caps->wMaxAxes = 6;
  caps->wNumButtons = static_cast<uint32_t>(snapshot.button_count);
  caps->wMaxButtons = 32;
  if (axes >= 3) caps->wCaps |= JOYCAPS_HASZ;
  if (axes >= 4) caps->wCaps |= JOYCAPS_HASR;
  if (axes >= 5) caps->wCaps |= JOYCAPS_HASU;
  if (axes >= 6) caps->wCaps |= JOYCAPS_HASV;
  if (snapshot.hat_count > 0) caps->wCaps |= JOYCAPS_HASPOV;
  return JOYERR_NOERROR;
}

uint32_t joyGetPosEx(uint32_t id, JOYINFOEX* info) {
  // The caller must set dwSize; dwFlags is not read, and every field is filled.
  if (info == nullptr || info->dwSize != sizeof(JOYINFOEX) || id >= kJoystickIds) return JOYERR_PARMS;
  int joypad = OpenJoystickId(id);
  if (joypad < 0) return JOYERR_UNPLUGGED;
  // Polls first so that the snapshot holds current positions.
  SourcePollJoypads();
  JoypadSnapshot snapshot;
  if (SourceReadJoypad(joypad, &snapshot) != 0) return JOYERR_UNPLUGGED;
  info->dwXpos = Position(snapshot, 0);
  info->dwYpos = Position(snapshot, 1);
  info->dwZpos = Position(snapshot, 2);
  info->dwRpos = Position(snapshot, 3);
  info->dwUpos = Position(snapshot, 4);
  info->dwVpos = Position(snapshot, 5);
  info->dwButtons = 0;
  info->dwButtonNumber = 0;
  // Button n sets bit n; with buttons 0 and 2 down, dwButtons is 0x5 and dwButtonNumber is 2.
  for (int button = 0; button < snapshot.button_count; ++button) {
    if (!snapshot.buttons[button]) continue;
    info->dwButtons |= 1u << button;
    ++info->dwButtonNumber;
  }
  // Only the first hat is reported; a negative angle means centred.
  int angle = snapshot.hat_count > 0 ? SourceHatAngle(snapshot.hats[0]) : -1;
  info->dwPOV = angle < 0 ? JOY_POVCENTERED : static_cast<uint32_t>(angle);
  return JOYERR_NOERROR;
}

}  // namespace tervalo::platform
