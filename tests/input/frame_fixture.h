// frame_fixture.h -- a test-local frame for the input tests: window flags, a pump counter, fatal exits as throws.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>

#include "core/log_fixture.h"
#include "engine/input/input_state.h"
#include "engine/input/input_system.h"
#include "platform/input/headless_input.h"
#include "platform/kernel/clock.h"

struct FrameFixtureState {
  int quit = 0;
  int active = 1;
  int closing = 0;
  int os_version = 265;
  int pump_count = 0;
  int wait_count = 0;
};
extern FrameFixtureState g_frame;

struct FatalExit : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Each test starts with input ended, its state and the headless devices cleared, and a fresh log.
class InputTest : public LogFileTest {
 protected:
  void SetUp() override {
    LogFileTest::SetUp();
    tervalo::EndInputSystem();
    std::memset(&tervalo::g_InputState, 0, sizeof(tervalo::g_InputState));
    tervalo::platform::ResetHeadlessInput();
    g_frame = FrameFixtureState();
    tervalo::platform::AdvanceVirtualClock(1);
  }
  void TearDown() override {
    tervalo::EndInputSystem();
    tervalo::platform::ResetHeadlessInput();
    LogFileTest::TearDown();
  }
  // Moves to the next millisecond, so that the next query reads the devices again.
  static void NextMillisecond() { tervalo::platform::AdvanceVirtualClock(1); }
  bool LogHas(const char8_t* utf8) const { return ReadLog().find(ToShiftJis(utf8)) != std::string::npos; }
};
