// nested_messages_test.cpp -- messages handled inside the pumps of a start, an end, a device recovery or a mode
// change neither end nor restart what that step is building, on both paths, and every run frees all it made.
#include <gtest/gtest.h>

#include <unistd.h>

#include <thread>

#include "engine/core/frame_events.h"
#include "engine/graphics/device/device_restore.h"
#include "engine/graphics/screen_info.h"
#include "engine/graphics/window_events.h"
#include "tests/graphics/nested_messages.h"

namespace tervalo::testing {
namespace {

namespace pf = platform;

class NestedMessagesTest : public NestedMessagesFixture {};

// Activations queued in full screen: each recovery runs whole, one after the other, never inside another.
TEST_P(NestedMessagesTest, QueuedActivationsInFullScreenRecoverOneAtATime) {
  const std::vector<std::vector<Posted>> cases = {
      {kActive, kActive},
      {kInactive, kActive, kInactive, kActive},
      {kInactive, kActive},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_NO_FATAL_FAILURE(StartIn(0));
    Post(cases[i]);
    EXPECT_EQ(ProcessFrameEvents(), 0);
    EXPECT_EQ(ProcessFrameEvents(), 0);  // what was put off runs in a later pass
    EXPECT_EQ(Run().active, 1);
    EXPECT_TRUE(IsInputStarted());
    ASSERT_NO_FATAL_FAILURE(ExpectDrawsAndPresents());
    ASSERT_NO_FATAL_FAILURE(EndAndExpectNothingLeftOrRestarted());
  }
}

// Messages still queued when the end begins: the end pumps them, and nothing they ask for restarts.
TEST_P(NestedMessagesTest, MessagesHandledInsideTheEndRestartNothing) {
  struct Case {
    const char* name;
    int window_mode;
    bool toggle_allowed;
    std::vector<Posted> messages;
  };
  const Case cases[] = {
      {"activation, full screen", 0, false, {kActive}},
      {"activation, window", 1, false, {kActive}},
      {"another program's activation, then ours, full screen", 0, false, {kOtherAppActive, kActive}},
      {"two Alt+Enter, full screen", 0, true, {kAltEnter, kAltEnter}},
      {"two Alt+Enter, window", 1, true, {kAltEnter, kAltEnter}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(StartIn(c.window_mode));
    g_SystemState.settings.toggle_allowed = c.toggle_allowed ? 1 : 0;
    Post(c.messages);
    ASSERT_NO_FATAL_FAILURE(EndAndExpectNothingLeftOrRestarted());
    EXPECT_EQ(g_SystemState.window_mode, c.window_mode) << "the mode changed during the end";
    g_SystemState.settings.toggle_allowed = 0;
  }
}

// A late activation from another thread reaches the pump of the recovery's input start, which waits while the
// window is inactive.
TEST_P(NestedMessagesTest, AnActivationArrivingWhileARecoveryWaitsIsPutOff) {
  ASSERT_NO_FATAL_FAILURE(StartIn(0));
  Post({kActive, kInactive});
  pf::HWND window = GetMainHwnd();
  std::thread late([window] {
    usleep(100 * 1000);  // real time: the pump waits on the queue meanwhile
    pf::PostMessageA(window, pf::WM_ACTIVATE, pf::WA_ACTIVE, 0);
  });
  EXPECT_EQ(ProcessFrameEvents(), 0);
  late.join();
  while (Run().active == 0) ASSERT_EQ(ProcessFrameEvents(), 0);
  EXPECT_EQ(ProcessFrameEvents(), 0);
  ASSERT_NO_FATAL_FAILURE(ExpectDrawsAndPresents());
  ASSERT_NO_FATAL_FAILURE(EndAndExpectNothingLeftOrRestarted());
}

int g_requests = 0;
void AskForVgaWhenInactive(int active, void*) {
  if (active != 0) return;
  ++g_requests;
  RequestScreenMode(640, 480, 16, 60);
}

// The game's activation callback changes the screen mode while inactive; the activation that follows arrives
// inside that change's waits and must not rebuild the device in the middle of it.
TEST_P(NestedMessagesTest, AScreenModeChangeAskedOnDeactivationIsNotEnteredByTheNextActivation) {
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    ASSERT_NO_FATAL_FAILURE(StartIn(0));
    g_requests = 0;
    Run().activation_callback = AskForVgaWhenInactive;
    Post({kInactive, kActive});
    EXPECT_EQ(ProcessFrameEvents(), 0);
    EXPECT_EQ(ProcessFrameEvents(), 0);
    EXPECT_EQ(g_requests, 1);
    int width = 0, height = 0, bits = 0;
    GetScreenModeInfo(&width, &height, &bits);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    ASSERT_NO_FATAL_FAILURE(ExpectDrawsAndPresents());
    Run().activation_callback = nullptr;
    ASSERT_NO_FATAL_FAILURE(EndAndExpectNothingLeftOrRestarted());
  }
}

// An Alt+Enter handled while the mode changes is folded into that change: the mode asked for holds.
TEST_P(NestedMessagesTest, AToggleQueuedDuringAModeChangeDoesNotUndoIt) {
  for (int from : {1, 0}) {
    SCOPED_TRACE(from);
    ASSERT_NO_FATAL_FAILURE(StartIn(from));
    g_SystemState.settings.toggle_allowed = 1;
    Post({kAltEnter});
    ChangeWindowMode(from == 0 ? 1 : 0);
    EXPECT_EQ(g_SystemState.window_mode, from == 0 ? 1 : 0);
    EXPECT_EQ(ProcessFrameEvents(), 0);
    EXPECT_EQ(g_SystemState.window_mode, from == 0 ? 1 : 0);
    ASSERT_NO_FATAL_FAILURE(ExpectDrawsAndPresents());
    g_SystemState.settings.toggle_allowed = 0;
    ASSERT_NO_FATAL_FAILURE(EndAndExpectNothingLeftOrRestarted());
  }
}

// A recovery asked for inside a recovery (a present failing while the device is rebuilt) is put off, not nested,
// and runs once, at the next frame.
int g_nested_result = -2;
void RecoverFromInsideTheRecovery(int, void*) { g_nested_result = RecoverGraphicsDevice(); }

// Each recovery makes the screen's display object again, on either path, and says so in the log.
const char kDisplayObjectMade[] = "DirectDraw オブジェクトの取得を行います";

TEST_P(NestedMessagesTest, ARecoveryAskedForInsideARecoveryRunsAfterIt) {
  ASSERT_NO_FATAL_FAILURE(StartIn(0));
  // The recovery's input start pumps the activation; its callback asks for a recovery inside the first.
  Post({kActive});
  Run().activation_callback = RecoverFromInsideTheRecovery;
  g_nested_result = -2;
  size_t made = LogCount(kDisplayObjectMade);
  EXPECT_EQ(RecoverGraphicsDevice(), 0);
  Run().activation_callback = nullptr;
  EXPECT_EQ(g_nested_result, 0);
  EXPECT_EQ(LogCount(kDisplayObjectMade) - made, 1u) << "the recovery asked for inside ran inside it";
  EXPECT_EQ(ProcessFrameEvents(), 0);
  EXPECT_EQ(LogCount(kDisplayObjectMade) - made, 2u) << "the recovery held inside the first did not run after it";
  EXPECT_EQ(ProcessFrameEvents(), 0);
  EXPECT_EQ(LogCount(kDisplayObjectMade) - made, 2u) << "a held recovery ran twice";
  ASSERT_NO_FATAL_FAILURE(ExpectDrawsAndPresents());
  ASSERT_NO_FATAL_FAILURE(EndAndExpectNothingLeftOrRestarted());
}

INSTANTIATE_TEST_SUITE_P(BothPaths, NestedMessagesTest, ::testing::Bool(), PathName);

// A close handled during the start-up does not leave the start standing over a destroyed window: the start
// completes and the first frame reports the close.
pf::HWND g_close_once = nullptr;
void CloseOnCreation(pf::HWND window, pf::UINT message, pf::WPARAM, pf::LPARAM) {
  if (message != pf::WM_CREATE || g_close_once == window) return;
  g_close_once = window;
  pf::PostMessageA(window, pf::WM_CLOSE, 0, 0);
}

TEST_P(NestedMessagesTest, ACloseHandledDuringTheStartIsReportedByTheFirstFrame) {
  g_close_once = nullptr;
  g_SystemState.settings.message_hook = CloseOnCreation;
  window_mode_ = 1;
  ShutDownEngine();
  setenv("TERVALO_RENDERER", Hardware() ? "hardware" : "software", 1);
  pf::SetHeadlessDesktop(1920, 1080, 32);
  ASSERT_EQ(RequestScreenMode(512, 384, 16, 60), 0);
  ChangeWindowMode(1);
  int started = StartUpEngine();
  g_SystemState.settings.message_hook = nullptr;
  ASSERT_NE(g_close_once, nullptr) << "the hook never saw the window made";
  ASSERT_EQ(started, 0);
  EXPECT_NE(pf::IsWindow(GetMainHwnd()), 0) << "the start returned over a destroyed window";
  EXPECT_EQ(ProcessFrameEvents(), -1);
  ASSERT_NO_FATAL_FAILURE(EndAndExpectNothingLeftOrRestarted());
}

}  // namespace
}  // namespace tervalo::testing
