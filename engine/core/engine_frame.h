// engine_frame.h -- the engine's frame as a game sees it: start-up, per-frame processing, end, window and clock.
#pragma once

#include <cstdint>

namespace tervalo {

// 0 when the engine runs, -1 when it could not start (what it had started is ended again).
int StartUpEngine();
// Ends everything and frees the API lock; 0 at once when the engine does not run.
int ShutDownEngine();
// One frame's window messages and per-frame steps; -1 once the program should quit.
int ProcessFrameEvents();

// Set before start-up (or later, for the live window).
int SetMainWindowTitle(const char* text);
int SetMainWindowIcon(int resource_id);
// 1 window, 0 full screen.
int ChangeWindowMode(int flag);

// Milliseconds of the engine's clock, never negative.
int GetTickMilliseconds(int ignored);
// Waits, pacing a game's frames (the headless platform advances its virtual clock instead).
void Sleep(uint32_t milliseconds);

}  // namespace tervalo
