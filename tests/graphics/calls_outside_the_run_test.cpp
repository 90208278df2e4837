// calls_outside_the_run_test.cpp -- calls that would rebuild or start a subsystem change nothing while the engine
// does not run (after its end, or before a start), once the user has closed its window or once its end has begun,
// on both paths.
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

// What a call made for the window could have changed.
struct Made {
  int window_mode;
  int hardware_mode;
  int width, height, bits;
  bool virtual_mode;
  int devices_created;
  size_t screen_mode_switches;

  bool operator==(const Made&) const = default;
};

// The user's close has destroyed the window; the game calls on before its end. Nothing is made for the window that
// is gone, full screen or in a window, and the end and the next start go as usual.
TEST_P(CallsOutsideTheRunTest, BetweenTheUsersCloseAndTheEndCallsChangeNothing) {
  struct WindowCall {
    const char* name;
    std::function<int(int window_mode)> call;
  };
  const WindowCall calls[] = {
      {"a window-mode change", [](int window_mode) { return ChangeWindowMode(window_mode != 0 ? 0 : 1); }},
      {"the same window mode again", [](int window_mode) { return ChangeWindowMode(window_mode); }},
      {"a screen-mode request", [](int) { return RequestScreenMode(640, 480, 16, 60); }},
      {"a recovery", [](int) { return RecoverGraphicsDevice(); }},
  };
  const auto made = [this] {
    Made m{};
    m.window_mode = g_SystemState.window_mode;
    m.hardware_mode = g_GraphicsState.hardware_mode;
    GetScreenModeInfo(&m.width, &m.height, &m.bits);
    m.virtual_mode = pf::CurrentVirtualMode().active;
    m.devices_created = pf::GetD3D9CallCounts().create_device;
    m.screen_mode_switches = LogCount("画面モード変更処理を開始します");
    return m;
  };
  for (int window_mode : {0, 1}) {
    for (const WindowCall& c : calls) {
      SCOPED_TRACE(std::string(c.name) + (window_mode != 0 ? ", in a window" : ", full screen"));
      ASSERT_NO_FATAL_FAILURE(StartIn(window_mode));
      Post({kClose});
      ASSERT_EQ(ProcessFrameEvents(), -1);
      ASSERT_EQ(pf::IsWindow(GetMainHwnd()), 0) << "the close did not destroy the window";
      const Made before = made();
      EXPECT_EQ(c.call(window_mode), -1);
      EXPECT_TRUE(made() == before) << "something was made for the window that is gone";
      EXPECT_EQ(ProcessFrameEvents(), -1);
      ASSERT_NO_FATAL_FAILURE(EndAndExpectNothingLeftOrRestarted());
      EXPECT_EQ(GetMainHwnd(), nullptr);
      ASSERT_NO_FATAL_FAILURE(ExpectNothingRuns());
      ASSERT_NO_FATAL_FAILURE(StartIn(window_mode));
      ASSERT_NO_FATAL_FAILURE(ExpectDrawsAndPresents());
      EXPECT_EQ(ProcessFrameEvents(), 0);
      ASSERT_NO_FATAL_FAILURE(EndAndExpectNothingLeftOrRestarted());
    }
  }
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
