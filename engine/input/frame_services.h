// frame_services.h -- what input calls of the engine's frame (its window, per-frame processing and fatal exit).
#pragma once

// These are defined by the frame (engine/core); input only declares what it uses of them.
namespace tervalo {

int ProcessFrameEventsInner();                  // one round of per-frame processing; -1 once quit is set
void WaitWhileInactive();                       // returns once the window is active or quit is set
int IsWindowActive();                           // 1 while the main window is active
int IsWindowClosing();                          // 1 once the engine has asked the window to close
void ExitWithFatalError(const char* message);  // logs, ends the engine and leaves the process
int GetOsVersionCode();                         // the system's version code (264 Vista, 265 7)

}  // namespace tervalo
