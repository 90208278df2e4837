// windows_input.h -- the Windows keyboard state (virtual keys) and the multimedia joystick functions.
#pragma once

#include <cstdint>

#include "platform/window/window.h"

namespace tervalo::platform {

// Virtual-key codes the key state uses, besides those the window translates (platform/window/window.h).
inline constexpr int VK_LBUTTON = 0x01, VK_RBUTTON = 0x02, VK_MBUTTON = 0x04, VK_PAUSE = 0x13, VK_CAPITAL = 0x14,
                     VK_KANA = 0x15, VK_KANJI = 0x19, VK_CONVERT = 0x1C, VK_NONCONVERT = 0x1D, VK_SNAPSHOT = 0x2C,
                     VK_LWIN = 0x5B, VK_RWIN = 0x5C, VK_APPS = 0x5D, VK_NUMPAD0 = 0x60, VK_MULTIPLY = 0x6A,
                     VK_ADD = 0x6B, VK_SUBTRACT = 0x6D, VK_DECIMAL = 0x6E, VK_DIVIDE = 0x6F, VK_NUMLOCK = 0x90,
                     VK_SCROLL = 0x91, VK_LSHIFT = 0xA0, VK_RSHIFT = 0xA1, VK_LCONTROL = 0xA2, VK_RCONTROL = 0xA3,
                     VK_LMENU = 0xA4, VK_RMENU = 0xA5, VK_OEM_1 = 0xBA, VK_OEM_PLUS = 0xBB, VK_OEM_COMMA = 0xBC,
                     VK_OEM_MINUS = 0xBD, VK_OEM_PERIOD = 0xBE, VK_OEM_2 = 0xBF, VK_OEM_3 = 0xC0, VK_OEM_4 = 0xDB,
                     VK_OEM_5 = 0xDC, VK_OEM_6 = 0xDD, VK_OEM_7 = 0xDE, VK_OEM_102 = 0xE2;

// Fills 256 bytes, one per virtual key, bit 7 set while it is down (the left/right keys also set their
// shared key). The keys are read as a Japanese keyboard lays them out. Returns 1.
int GetKeyboardState(uint8_t* state);

// The multimedia joystick interface over the same joypads (ids 0..15 are the device indices).
inline constexpr uint32_t JOYERR_NOERROR = 0;
inline constexpr uint32_t JOYERR_PARMS = 165;
inline constexpr uint32_t JOYERR_UNPLUGGED = 167;
inline constexpr uint32_t JOYCAPS_HASZ = 0x1;
inline constexpr uint32_t JOYCAPS_HASR = 0x2;
inline constexpr uint32_t JOYCAPS_HASU = 0x4;
inline constexpr uint32_t JOYCAPS_HASV = 0x8;
inline constexpr uint32_t JOYCAPS_HASPOV = 0x10;
inline constexpr uint32_t JOY_RETURNALL = 0xFF;
inline constexpr uint32_t JOY_POVCENTERED = 0xFFFF;

struct JOYCAPSA {
  char szPname[32];
  uint32_t wXmin, wXmax, wYmin, wYmax, wZmin, wZmax;
  uint32_t wNumButtons;
  uint32_t wCaps;
  uint32_t wMaxAxes;
  uint32_t wNumAxes;
  uint32_t wMaxButtons;
};

struct JOYINFOEX {
  uint32_t dwSize;
  uint32_t dwFlags;
  uint32_t dwXpos, dwYpos, dwZpos, dwRpos, dwUpos, dwVpos;  // 0..0xFFFF, centre 0x7FFF/0x8000
  uint32_t dwButtons;
  uint32_t dwButtonNumber;
  uint32_t dwPOV;  // hundredths of a degree, JOY_POVCENTERED when centred
  uint32_t dwReserved1, dwReserved2;
};
static_assert(sizeof(JOYINFOEX) == 52);

uint32_t joyGetDevCapsA(uint32_t id, JOYCAPSA* caps, uint32_t size);
uint32_t joyGetPosEx(uint32_t id, JOYINFOEX* info);

}  // namespace tervalo::platform
