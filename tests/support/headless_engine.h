// headless_engine.h -- the engine (re)started headless on a 1920 x 1080 desktop, drawing to the back buffer.
#pragma once

#include <gtest/gtest.h>

#include "engine/core/system_state.h"
#include "engine/tervalo.h"
#include "platform/backend.h"
#include "platform/gdi/screen_output.h"
#include "platform/window/headless_control.h"

namespace test_support {

// Use inside ASSERT_NO_FATAL_FAILURE: a refused start fails the test.
// window_mode: 1 a window, 0 full screen.
inline void StartHeadlessEngine(int width, int height, int bits, int desktop_bits = 32, int window_mode = 1) {
  tervalo::ShutDownEngine();
  tervalo::platform::SetBackend(tervalo::platform::Backend::Headless);
  tervalo::platform::SetHeadlessDesktop(1920, 1080, desktop_bits);
  tervalo::platform::ResetPresentCapture();
  tervalo::g_SystemState.scale_x = tervalo::g_SystemState.scale_y = 1.0;
  ASSERT_EQ(tervalo::RequestScreenMode(width, height, bits, 60), 0);
  tervalo::ChangeWindowMode(window_mode);
  ASSERT_EQ(tervalo::StartUpEngine(), 0);
  ASSERT_EQ(tervalo::SelectDrawTarget(tervalo::DRAW_TARGET_BACK), 0);
}

}  // namespace test_support
