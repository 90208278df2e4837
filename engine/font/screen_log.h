// screen_log.h -- the on-screen log: lines of text drawn over the screen when it is presented.
#pragma once

namespace tervalo {

inline constexpr int SCREEN_LOG_LINES = 80;
inline constexpr int SCREEN_LOG_LINE_BYTES = 255;

struct ScreenLogState {
  int set_up;
  int font;
  int font_lost;  // the font subsystem sets it when the font is destroyed
  char lines[SCREEN_LOG_LINES][SCREEN_LOG_LINE_BYTES];
  int shown;      // no setter: tests set it directly
  int font_size;
};

extern ScreenLogState g_ScreenLogState;

int InitScreenLog();
int RefreshScreenLogFont();
int DrawScreenLog();
int IsScreenLogEnabled();
// At the engine's end: the font goes, and a later start-up sets the log up again.
void EndScreenLog();

}  // namespace tervalo
