// frame_events.h -- per-frame processing: the bounded message pump, the wait while inactive, the per-frame steps.
#pragma once

#include <cstdint>

namespace tervalo {

// -1 once the quit flag is set, else 0.
int ProcessFrameEventsInner();
void WaitWhileInactive();
int RedrawInactiveImage(intptr_t device_context);

// Messages one call handles at most while the window is active.
inline constexpr int FRAME_MESSAGE_LIMIT = 5;

}  // namespace tervalo
