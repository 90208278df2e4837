// frame_events.h -- per-frame processing: the bounded message pump, the wait while inactive, the per-frame steps.
#pragma once

#include <cstdint>

namespace tervalo {

// -1 once the quit flag is set, else 0.
int ProcessFrameEventsInner();
// The same for the game's own frame: when no other pass runs, it also makes what was put off during engine
// steps (RunDeferredSteps).
int ProcessGameFrameEvents();
void WaitWhileInactive();
// The calling thread's pump guard: set while its text-entry step runs, so a pass nested in it returns at once.
int& PumpGuardOfThisThread();
int RedrawInactiveImage(intptr_t device_context);

// Messages one call handles at most while the window is active.
inline constexpr int FRAME_MESSAGE_LIMIT = 5;

}  // namespace tervalo
