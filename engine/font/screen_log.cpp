// screen_log.cpp -- the on-screen log: its set-up, its font (remade when lost) and its drawing.
#include "engine/core/system_state.h"

#include <cstring>

#include "engine/font/font.h"
#include "engine/font/font_state.h"
#include "engine/font/font_system.h"
#include "engine/font/screen_log.h"
#include "engine/graphics/draw_target.h"
#include "engine/graphics/screen_info.h"
#include "engine/graphics/soft/soft_screen.h"

namespace tervalo {

ScreenLogState g_ScreenLogState;

int InitScreenLog() {
  ScreenLogState& s = g_ScreenLogState;
  if (GetDirectDrawObject() == nullptr || g_SystemState.main_window == nullptr) return -1;
  if (s.set_up == 1) return 0;
  // set_up is set before the font refresh, because RefreshScreenLogFont calls back here while
  // set_up is 0.
  s.set_up = 1;
  s.font_size = 16;
  s.font = -1;
  s.font_lost = 1;
  RefreshScreenLogFont();
  s.shown = 0;
  std::memset(s.lines, 0, sizeof s.lines);
  return 0;
}

int RefreshScreenLogFont() {
  ScreenLogState& s = g_ScreenLogState;
  if (s.set_up == 0 && InitScreenLog() != 0) return 0;
  if (s.font_lost == 1) {
    // The font uses the default face and is built on first use. DestroyFont writes 1 to font_lost
    // through the notify, and the next refresh then remakes the font.
    s.font = CreateFontFaceAtFirstUse(nullptr, 16, 4, FONT_STYLE_OUTLINE, -1, -1, 0, -1, -1);
    s.font_lost = 0;
    SetFontDeleteNotify(s.font, &s.font_lost);
  }
  return 0;
}

int DrawScreenLog() {
  ScreenLogState& s = g_ScreenLogState;
  if (s.set_up == 0 && InitScreenLog() != 0) return 0;
  RefreshScreenLogFont();
  int height = 0;
  GetScreenSizeOrDefault(nullptr, &height);
  // Only as many lines as fit the screen height, up to SCREEN_LOG_LINES, are drawn, 16 pixels
  // apart.
  int lines = s.font_size > 0 ? height / s.font_size : 0;
  if (lines > SCREEN_LOG_LINES) lines = SCREEN_LOG_LINES;
  for (int i = 0; i < lines; ++i)
    DrawFontString(0, i * 16, s.lines[i], PackScreenColor(255, 255, 255), s.font, PackScreenColor(0, 0, 0), 0);
  return 0;
}

int IsScreenLogEnabled() { return g_ScreenLogState.shown; }

void EndScreenLog() {
  ScreenLogState& s = g_ScreenLogState;
  if (s.set_up != 1) return;
  // Only a live font is destroyed here; a lost one is already gone.
  if (s.font_lost == 0) DestroyFont(s.font);
  s.font_lost = 1;
  s.font = -1;
  s.set_up = 0;
}

}  // namespace tervalo
