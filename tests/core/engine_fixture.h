// engine_fixture.h -- runs the engine headless in a fresh temporary start directory and reads its Log.txt back.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/core/engine_frame.h"
#include "engine/core/log_state.h"
#include "engine/core/system_state.h"
#include "engine/graphics/graphics_state.h"
#include "platform/backend.h"
#include "platform/window/display.h"
#include "platform/window/headless_control.h"
#include "platform/window/window.h"
#include "support/file_bytes.h"
#include "support/temp_folder.h"

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tervalo::platform::SetBackend(tervalo::platform::Backend::Headless);
    tervalo::platform::SetHeadlessDesktop(1920, 1080, 32);
    // A death test's fresh process works in its parent's folder, so the parent can read what it wrote.
    const char* given = std::getenv("TERVALO_TEST_FOLDER");
    if (given != nullptr) {
      folder_ = given;
    } else {
      ASSERT_TRUE(temp_.Make("tervalo_frame_"));
      folder_ = temp_.path();
    }
    ASSERT_NE(getcwd(saved_cwd_, sizeof saved_cwd_), nullptr);
    ASSERT_EQ(chdir(folder_.c_str()), 0);
    // What a game sets before start-up: a 512 x 384 screen in a window.
    tervalo::SystemState& state = tervalo::g_SystemState;
    state.class_name[0] = '\0';
    state.title[0] = '\0';
    state.window_mode = 1;
    state.scale_x = state.scale_y = 1.0;
    state.settings = {};
    tervalo::g_GraphicsState.screen_width = 512;
    tervalo::g_GraphicsState.screen_height = 384;
    tervalo::g_GraphicsState.screen_color_bits = 16;
  }

  void TearDown() override {
    tervalo::ShutDownEngine();
    // An ended engine leaves its quit flag set: the next test in this process starts as in a fresh one.
    tervalo::g_SystemState.run.quit = 0;
    tervalo::SetLogFolder("");
    EXPECT_EQ(chdir(saved_cwd_), 0);
    std::remove((folder_ + "/Log.txt").c_str());
    std::remove(folder_.c_str());
  }

  std::string ReadLog() const { return test_support::ReadLogIn(folder_); }

  // Texts in this file are compiled to Shift-JIS, as the log's are.
  bool LogHas(const char* text) const { return test_support::LogInHas(folder_, text); }

  static tervalo::WindowRunState& Run() { return tervalo::g_SystemState.run; }

  // The window's outer rectangle as {left, top, right, bottom}, to compare in one go.
  static std::array<int, 4> WindowRect(tervalo::platform::HWND window) {
    tervalo::RECT r{};
    tervalo::platform::GetWindowRect(window, &r);
    return {r.left, r.top, r.right, r.bottom};
  }

  static int ScreenSaverActive() {
    int active = -1;
    tervalo::platform::SystemParametersInfoA(tervalo::platform::SPI_GETSCREENSAVEACTIVE, 0, &active, 0);
    return active;
  }

  test_support::TempFolder temp_;
  std::string folder_;
  char saved_cwd_[4096] = {};
};
