// input_fixture.h -- input tests without a window: the frame's flags set directly, a fresh log, headless devices.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/log_fixture.h"
#include "engine/core/system_state.h"
#include "engine/input/input_state.h"
#include "engine/input/input_system.h"
#include "platform/input/headless_input.h"
#include "platform/kernel/clock.h"

// Each test starts with input ended, its state and the headless devices cleared, and a fresh log.
class InputTest : public LogFileTest {
 protected:
  void SetUp() override {
    LogFileTest::SetUp();
    tervalo::EndInputSystem();
    std::memset(&tervalo::g_InputState, 0, sizeof(tervalo::g_InputState));
    tervalo::platform::ResetHeadlessInput();
    // No window: the frame's pump returns at once, and the flags below are what input reads of it.
    tervalo::WindowRunState& run = tervalo::g_SystemState.run;
    ASSERT_EQ(tervalo::g_SystemState.main_window, nullptr);
    run.quit = 0;
    run.active = 1;
    run.closing = 0;
    run.window_thread = 0;
    tervalo::g_SystemState.info.os_version_code = 265;  // a current system
    tervalo::platform::AdvanceVirtualClock(1);
  }
  void TearDown() override {
    tervalo::EndInputSystem();
    tervalo::platform::ResetHeadlessInput();
    tervalo::g_SystemState.run = {};
    LogFileTest::TearDown();
  }
  // Moves to the next millisecond, so that the next query reads the devices again.
  static void NextMillisecond() { tervalo::platform::AdvanceVirtualClock(1); }
  bool LogHas(const char8_t* utf8) const { return test_support::LogInHas(folder_, ToShiftJis(utf8)); }
};
