// calls_outside_the_run_test.cpp -- calls that would rebuild or start a subsystem change nothing while the engine
// does not run (after its end, or before a start) or once its end has begun, on both paths.
#include <gtest/gtest.h>

#include <functional>

#include "engine/core/tracked_memory.h"
#include "engine/graphics/screen_info.h"
#include "engine/graphics/window_events.h"
#include "tests/graphics/nested_messages.h"

namespace tervalo::testing {
namespace {

namespace pf = platform;

class CallsOutsideTheRunTest : public NestedMessagesFixture {
 protected:
  // Started full screen (the display changed for it) and ended again.
  void StartAndEnd() {
    ASSERT_NO_FATAL_FAILURE(StartIn(0));
    ASSERT_NO_FATAL_FAILURE(EndAndExpectNothingLeftOrRestarted());
    ASSERT_NO_FATAL_FAILURE(ExpectNothingRuns());
  }

  static void ExpectNothingRuns() {
    EXPECT_FALSE(IsInputStarted());
    EXPECT_EQ(g_GraphicsState.started, 0);
    EXPECT_FALSE(pf::CurrentVirtualMode().active) << "the display was changed";
    EXPECT_EQ(GetTrackedMemoryBlockCount(), 0);
    EXPECT_EQ(pf::CountLiveD3D9Objects(), 0);
  }
};

struct Call {
  const char* name;
  std::function<int()> call;
  int result;
};

// Each call after the end; the recovery also in a process that never started the engine.
TEST_P(CallsOutsideTheRunTest, AfterTheEndCallsStartNothing) {
  const Call calls[] = {
      {"a recovery", [] { return RecoverGraphicsDevice(); }, -1},
      {"a key query", [] { return IsKeyDown(KEY_CODE_ESCAPE); }, 0},
      {"a pad query", [] { return ReadInputDeviceState(INPUT_DEVICE_KEYBOARD | 1); }, 0},
      {"a window-mode change", [] { return ChangeWindowMode(0); }, 0},
      {"a screen-mode request", [] { return RequestScreenMode(640, 480, 16, 60); }, 0},
  };
  for (const Call& c : calls) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(StartAndEnd());
    EXPECT_EQ(c.call(), c.result);
    ASSERT_NO_FATAL_FAILURE(ExpectNothingRuns());
  }
  SCOPED_TRACE("a recovery before any start");
  ASSERT_NO_FATAL_FAILURE(StartAndEnd());
  g_SystemState.run = WindowRunState{};  // as a process that has made no window yet holds it
  EXPECT_EQ(RecoverGraphicsDevice(), -1);
  ASSERT_NO_FATAL_FAILURE(ExpectNothingRuns());
}

// A screen mode asked for after the end is kept for the next start, as one asked for before the first.
TEST_P(CallsOutsideTheRunTest, AScreenModeAskedForAfterTheEndIsTheNextStartsMode) {
  ASSERT_NO_FATAL_FAILURE(StartAndEnd());
  ASSERT_EQ(RequestScreenMode(640, 480, 32, 60), 0);
  ASSERT_EQ(StartUpEngine(), 0);
  int width = 0, height = 0, bits = 0;
  GetScreenModeInfo(&width, &height, &bits);
  EXPECT_EQ(width, 640);
  EXPECT_EQ(height, 480);
  EXPECT_EQ(bits, 32);
  ASSERT_NO_FATAL_FAILURE(EndAndExpectNothingLeftOrRestarted());
}

int g_callback_result = -2;
void QueryKeysOnActivation(int, void*) { g_callback_result = IsKeyDown(KEY_CODE_ESCAPE); }
void RecoverOnActivation(int, void*) { g_callback_result = RecoverGraphicsDevice(); }

// The end's own pumps handle activations queued before it: what the game's callback asks for there starts
// nothing that the end has already ended.
TEST_P(CallsOutsideTheRunTest, CallsMadeFromTheEndsPumpsStartNothing) {
  const std::pair<const char*, void (*)(int, void*)> callbacks[] = {
      {"a key query", QueryKeysOnActivation},
      {"a recovery", RecoverOnActivation},
  };
  for (const auto& [name, callback] : callbacks) {
    SCOPED_TRACE(name);
    ASSERT_NO_FATAL_FAILURE(StartIn(0));
    Run().activation_callback = callback;
    g_callback_result = -2;
    Post({kActive, kActive});
    ASSERT_NO_FATAL_FAILURE(EndAndExpectNothingLeftOrRestarted());
    Run().activation_callback = nullptr;
    EXPECT_NE(g_callback_result, -2) << "no activation reached the game during the end";
    ASSERT_NO_FATAL_FAILURE(ExpectNothingRuns());
  }
}

INSTANTIATE_TEST_SUITE_P(BothPaths, CallsOutsideTheRunTest, ::testing::Bool(), PathName);

}  // namespace
}  // namespace tervalo::testing
