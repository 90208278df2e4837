// frame_fixture.cpp -- the frame's calls that input makes, answered from g_frame.
#include "input/frame_fixture.h"

#include "engine/input/frame_services.h"

FrameFixtureState g_frame;

namespace tervalo {

int ProcessFrameEventsInner() {
  ++g_frame.pump_count;
  PollKeyboard();  // as the frame does; the poll's guard stops the recursion
  return g_frame.quit ? -1 : 0;
}

void WaitWhileInactive() { ++g_frame.wait_count; }
int IsWindowActive() { return g_frame.active; }
int IsWindowClosing() { return g_frame.closing; }
void ExitWithFatalError(const char* message) { throw FatalExit(message); }
int GetOsVersionCode() { return g_frame.os_version; }

}  // namespace tervalo
