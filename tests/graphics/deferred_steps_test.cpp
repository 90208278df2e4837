// deferred_steps_test.cpp -- what a message asks for inside an engine step waits for the game's next frame: not a
// draw's, a load's or a query's own pump, where the caller holds what the step would end; a close waits too, and a
// held switch that fails says so in the log. Each case on both paths.
#include <gtest/gtest.h>

#include <functional>

#include "engine/graphics/window_events.h"
#include "tests/graphics/nested_messages.h"

namespace tervalo::testing {
namespace {

namespace pf = platform;

using DeferredStepsTest = NestedMessagesFixture;

// A draw, a graphic's creation or a key query made while the window is inactive waits in a pump of its own; the
// recovery that pump runs must not leave a switch behind that ends graphics under the caller.
TEST_P(DeferredStepsTest, AStepHeldInsideARecoveryThatACallsWaitRanWaitsForTheNextFrame) {
  struct Case {
    const char* name;
    std::function<void(int graph)> call;
  };
  const Case cases[] = {
      {"a draw", [](int graph) { EXPECT_EQ(BlitGraph(8, 8, graph, 0), 0); }},
      {"a graphic's creation", [](int) { EXPECT_GE(CreateBlankGraph(16, 16, 0), 0); }},
      {"a key query", [](int) { EXPECT_EQ(IsKeyDown(KEY_CODE_ESCAPE), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(StartIn(0));
    int graph = CreateBlankGraph(32, 32, 0);
    ASSERT_GE(graph, 0);
    g_vga_requests = 0;
    g_vga_result = -2;
    ASSERT_NO_FATAL_FAILURE(QueueASwitchAskedInsideARecovery(AskForVgaWhenInactive));
    c.call(graph);
    EXPECT_EQ(Run().active, 1);
    EXPECT_EQ(g_vga_requests, 1);
    EXPECT_EQ(g_vga_result, 0) << "a request made inside a step is kept";
    EXPECT_EQ(GetGraphOrScreenSize(graph, nullptr, nullptr), 0) << "graphics restarted inside the call";
    ExpectMode(512, 384, 16);
    Run().activation_callback = nullptr;
    EXPECT_EQ(ProcessFrameEvents(), 0);
    ExpectMode(640, 480, 16);
    ASSERT_NO_FATAL_FAILURE(ExpectDrawsAndPresents());
    ASSERT_NO_FATAL_FAILURE(EndAndExpectNothingLeftOrRestarted());
  }
}

int g_eight_bit_result = -2;
void AskForEightBitsWhenInactive(int active, void*) {
  if (active == 0) g_eight_bit_result = RequestScreenMode(640, 480, 8, 60);
}

// The request returned 0 when it was kept; the game's next frame makes it, and its failure is logged then.
TEST_P(DeferredStepsTest, AHeldSwitchThatFailsIsLoggedByTheFrameThatMakesIt) {
  ASSERT_NO_FATAL_FAILURE(StartIn(0));
  const char failed[] = "画面モードの変更に失敗しました 640 x 480  8 bit";
  g_eight_bit_result = -2;
  ASSERT_NO_FATAL_FAILURE(QueueASwitchAskedInsideARecovery(AskForEightBitsWhenInactive));
  EXPECT_EQ(ProcessFrameEvents(), 0);
  Run().activation_callback = nullptr;
  EXPECT_EQ(g_eight_bit_result, 0);
  EXPECT_EQ(LogCount(failed), 1u) << test_support::ReadLogIn(folder_);
  ExpectMode(512, 384, 16);
  ASSERT_NO_FATAL_FAILURE(ExpectDrawsAndPresents());
  ASSERT_NO_FATAL_FAILURE(EndAndExpectNothingLeftOrRestarted());
}

// A close handled inside a step's pump destroys nothing under the step: the window lives until the step is done,
// and the game's next frame closes it and reports the quit.
TEST_P(DeferredStepsTest, ACloseHandledInsideAStepWaitsForTheNextFrame) {
  struct Case {
    const char* name;
    int window_mode;
    std::vector<Posted> queued;
    std::function<void()> step;  // none: the frame's own pump runs the step (the activation's recovery)
  };
  const Case cases[] = {
      {"a recovery", 0, {kActive, kClose}, nullptr},
      {"a window-mode change", 1, {kClose}, [] { ChangeWindowMode(0); }},
      {"a screen-mode switch", 0, {kClose}, [] { EXPECT_EQ(RequestScreenMode(640, 480, 16, 60), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(StartIn(c.window_mode));
    Post(c.queued);
    if (c.step) {
      c.step();
      EXPECT_NE(pf::IsWindow(GetMainHwnd()), 0) << "the window was destroyed inside the step";
    }
    EXPECT_EQ(ProcessFrameEvents(), -1);
    EXPECT_EQ(pf::IsWindow(GetMainHwnd()), 0);
    ASSERT_NO_FATAL_FAILURE(EndAndExpectNothingLeftOrRestarted());
  }
}

// The display shrinking below the window makes the engine close its own window; handled inside a step, that
// close is held for the game's next frame.
void ShrinkTheDisplay() {
  pf::PostMessageA(GetMainHwnd(), pf::WM_DISPLAYCHANGE, 32, pf::MakeLParam(300, 200));
}
bool g_shrink_on_first_message = false;
void ShrinkOnFirstMessage(pf::HWND, pf::UINT, pf::WPARAM, pf::LPARAM) {
  if (!g_shrink_on_first_message || GetMainHwnd() == nullptr) return;
  g_shrink_on_first_message = false;
  ShrinkTheDisplay();
}

// An end that follows such a step (a game whose data fails to load right after the start) has no frame before
// it: it closes the window itself, leaves nothing behind, and the next start works.
TEST_P(DeferredStepsTest, AnEndRightAfterAStepThatHeldTheEnginesOwnCloseEnds) {
  struct Case {
    const char* name;
    std::function<void()> step;  // none: the start is the step
  };
  const Case cases[] = {
      {"the start", nullptr},
      {"a device recovery", [] { EXPECT_EQ(RecoverGraphicsDevice(), 0); }},
      {"a screen-mode switch", [] { RequestScreenMode(640, 480, 16, 60); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_shrink_on_first_message = !c.step;
    g_SystemState.settings.message_hook = ShrinkOnFirstMessage;
    ASSERT_NO_FATAL_FAILURE(StartIn(1));
    g_SystemState.settings.message_hook = nullptr;
    if (c.step) {
      ShrinkTheDisplay();
      c.step();
    }
    ASSERT_EQ(g_SystemState.close_deferred, 1) << "the step did not hold the engine's close";
    ASSERT_NO_FATAL_FAILURE(EndAndExpectNothingLeftOrRestarted());
    EXPECT_EQ(GetMainHwnd(), nullptr);
    ASSERT_NO_FATAL_FAILURE(StartIn(1));
    ASSERT_NO_FATAL_FAILURE(ExpectDrawsAndPresents());
    EXPECT_EQ(ProcessFrameEvents(), 0);
    ASSERT_NO_FATAL_FAILURE(EndAndExpectNothingLeftOrRestarted());
  }
}

INSTANTIATE_TEST_SUITE_P(BothPaths, DeferredStepsTest, ::testing::Bool(), PathName);

}  // namespace
}  // namespace tervalo::testing
