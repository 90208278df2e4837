// frame_events_test.cpp -- the bounded pump, WM_QUIT, the wait while inactive and ending while inactive.
#include <atomic>
#include <thread>
#include <vector>

#include "engine/core/frame_events.h"
#include "engine_fixture.h"
#include "platform/kernel/clock.h"
#include "platform/window/window.h"

using namespace tervalo;
namespace pf = tervalo::platform;

namespace {

// Holds every message the hook saw, in order. Only messages after SetUp's drain are included.
std::vector<pf::UINT> g_seen;
void Hook(pf::HWND, pf::UINT message, pf::WPARAM, pf::LPARAM) { g_seen.push_back(message); }

// A message that nothing in the engine handles, so it reaches the hook and is counted there.
constexpr pf::UINT kProbe = 0x0400;  // a private message nothing handles

class FrameEventsTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_EQ(StartUpEngine(), 0);
    // Drain what creation queued.
    for (int i = 0; i < 10 && pf::CountQueuedMessages() > 0; ++i) ProcessFrameEvents();
    ASSERT_EQ(pf::CountQueuedMessages(), 0);
    g_seen.clear();
    // The hook is installed only after the drain, so g_seen starts empty for each test.
    g_SystemState.settings.message_hook = Hook;
  }
  void TearDown() override {
    // The hook is removed first, so shutdown's messages are not recorded.
    g_SystemState.settings.message_hook = nullptr;
    EngineTest::TearDown();
  }
  // Counts only kProbe, so whatever else the engine posts does not disturb the expected totals.
  static int Probes() {
    int count = 0;
    for (pf::UINT message : g_seen) count += message == kProbe ? 1 : 0;
    return count;
  }
};

TEST_F(FrameEventsTest, ActiveWindowHandlesAtMostFiveMessagesPerCall) {
  EXPECT_EQ(ProcessFrameEvents(), 0);
  EXPECT_EQ(Probes(), 0);
  for (int i = 0; i < 12; ++i) pf::PostMessageA(GetMainHwnd(), kProbe, 0, 0);
  // The totals are cumulative. Twelve probes at five per call give 5, 10 and then 12, and the last
  // call finds the queue empty.
  const int expected[] = {5, 10, 12, 12};
  for (int handled : expected) {
    EXPECT_EQ(ProcessFrameEvents(), 0);
    EXPECT_EQ(Probes(), handled);
  }
}

TEST_F(FrameEventsTest, QuitMessageEndsTheCallAndLaterMessagesAreDropped) {
  pf::PostQuitMessage(0);
  pf::PostMessageA(GetMainHwnd(), kProbe, 0, 0);
  // WM_QUIT ends the pass with -1 before the probe is dispatched. The probe is discarded rather
  // than left queued.
  EXPECT_EQ(ProcessFrameEvents(), -1);
  EXPECT_EQ(Probes(), 0);
  EXPECT_EQ(pf::CountQueuedMessages(), 0);
  EXPECT_EQ(ProcessFrameEvents(), -1);
}

TEST_F(FrameEventsTest, InactiveWindowWaitsUntilActiveAgainSleepingMeanwhile) {
  pf::HWND window = GetMainHwnd();
  // The window goes inactive, then receives seven probes, then WM_ACTIVATE. One call must wait
  // through all of them.
  pf::PostMessageA(window, pf::WM_ACTIVATE, pf::WA_INACTIVE, 0);
  for (int i = 0; i < 7; ++i) pf::PostMessageA(window, kProbe, 0, 0);
  pf::PostMessageA(window, pf::WM_ACTIVATE, pf::WA_ACTIVE, 0);
  uint32_t before = pf::timeGetTime();
  EXPECT_EQ(ProcessFrameEvents(), 0);
  EXPECT_EQ(IsWindowActive(), 1);
  // All of them in one call: an inactive window is pumped beyond five messages.
  EXPECT_EQ(Probes(), 7);
  // The clock moved, so the wait slept instead of spinning.
  EXPECT_GT(pf::timeGetTime(), before);
}

TEST_F(FrameEventsTest, WaitWhileInactiveReturnsWhenActivePaintingOrEnding) {
  WaitWhileInactive();  // active: at once
  Run().active = 0;
  Run().painting = 1;
  // Each of painting and ending releases the wait on its own.
  WaitWhileInactive();
  Run().painting = 0;
  Run().ending = 1;
  WaitWhileInactive();
  Run().ending = 0;
  pf::PostMessageA(GetMainHwnd(), pf::WM_ACTIVATE, pf::WA_ACTIVE, 0);
  // With no flag set, the wait returns only after pumping the posted WM_ACTIVATE.
  WaitWhileInactive();
  EXPECT_EQ(IsWindowActive(), 1);
}

TEST_F(FrameEventsTest, ShutDownWhileInactiveDoesNotStall) {
  Run().active = 0;
  // An inactive window must not hold shutdown in the inactive wait.
  EXPECT_EQ(ShutDownEngine(), 0);
  EXPECT_EQ(GetMainHwnd(), nullptr);
  EXPECT_EQ(Run().destroyed, 1);
}

TEST_F(FrameEventsTest, NestedCallDuringTheTextEntryStepReturnsAtOnce) {
  pf::PostMessageA(GetMainHwnd(), kProbe, 0, 0);
  // While this thread's guard is set, the inner call returns 0 and leaves the probe queued.
  // Clearing the guard lets the next call handle it.
  PumpGuardOfThisThread() = 1;
  EXPECT_EQ(ProcessFrameEventsInner(), 0);
  EXPECT_EQ(Probes(), 0);
  PumpGuardOfThisThread() = 0;
  EXPECT_EQ(ProcessFrameEventsInner(), 0);
  EXPECT_EQ(Probes(), 1);
}

// The guard is the guarding thread's own: another thread inside its text-entry step stops none of the window
// thread's passes.
TEST_F(FrameEventsTest, AnotherThreadsTextEntryStepLeavesTheWindowThreadsPassesRunning) {
  // The window thread waits for 1 before posting. It sets 2 only after checking its own guard.
  std::atomic<int> step{0};  // 1: the other thread holds its guard; 2: it may let go
  std::thread other([&step] {
    PumpGuardOfThisThread() = 1;
    step.store(1);
    while (step.load() != 2) pf::Sleep(1);
    PumpGuardOfThisThread() = 0;
  });
  while (step.load() != 1) std::this_thread::yield();
  pf::PostMessageA(GetMainHwnd(), kProbe, 0, 0);
  EXPECT_EQ(ProcessFrameEvents(), 0);
  EXPECT_EQ(Probes(), 1);
  EXPECT_EQ(PumpGuardOfThisThread(), 0);
  step.store(2);
  other.join();
}

TEST_F(FrameEventsTest, AfterTheEndEveryCallReturnsMinusOne) {
  ShutDownEngine();
  // The end sets the quit flag, which persists, so each later call returns -1.
  EXPECT_EQ(ProcessFrameEvents(), -1);
  EXPECT_EQ(ProcessFrameEvents(), -1);
}

TEST_F(FrameEventsTest, WindowTimersFireFromThePumpWhenDue) {
  static int fired = 0;
  fired = 0;
  // Timer 7 fires every 32 ms on the virtual clock. It fires once per advance of 32, never twice
  // for one period.
  pf::SetTimer(GetMainHwnd(), 7, 32, [](pf::HWND, pf::UINT, uintptr_t id, uint32_t) { fired += id == 7 ? 1 : 0; });
  ProcessFrameEvents();
  EXPECT_EQ(fired, 0);
  pf::AdvanceVirtualClock(32);
  ProcessFrameEvents();
  EXPECT_EQ(fired, 1);
  ProcessFrameEvents();
  EXPECT_EQ(fired, 1);
  pf::AdvanceVirtualClock(32);
  ProcessFrameEvents();
  EXPECT_EQ(fired, 2);
  pf::KillTimer(GetMainHwnd(), 7);
}

}  // namespace

namespace {

TEST_F(FrameEventsTest, HeadlessWindowGetsTheFocusBackAfterADeactivation) {
  // A wParam of 0 marks the application deactivated.
  pf::SendMessageA(GetMainHwnd(), pf::WM_ACTIVATEAPP, 0, 0);
  EXPECT_EQ(IsWindowActive(), 0);
  pf::SendMessageA(GetMainHwnd(), pf::WM_ACTIVATEAPP, 1, 0);  // changes nothing in the procedure
  EXPECT_EQ(IsWindowActive(), 0);
  EXPECT_EQ(ProcessFrameEvents(), 0);  // the headless window system reactivates it
  EXPECT_EQ(IsWindowActive(), 1);
}

}  // namespace
