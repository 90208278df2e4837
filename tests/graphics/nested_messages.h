// nested_messages.h -- the engine started full screen or in a window on either path, messages queued to its
// window, and the end checked to leave nothing made or running.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/graphics/draw_target.h"
#include "engine/graphics/screen_info.h"
#include "engine/input/input_state.h"
#include "tests/graphics/both_paths.h"
#include "support/file_bytes.h"

namespace tervalo::testing {

struct Posted {
  platform::UINT message;
  platform::WPARAM wParam;
};

inline const Posted kActive{platform::WM_ACTIVATE, platform::WA_ACTIVE};
inline const Posted kInactive{platform::WM_ACTIVATE, platform::WA_INACTIVE};
inline const Posted kOtherAppActive{platform::WM_ACTIVATEAPP, 0};
inline const Posted kAltEnter{platform::WM_SYSCHAR, 13};
inline const Posted kClose{platform::WM_CLOSE, 0};

// Parameter: true runs the case on the device path, false on the software path.
class NestedMessagesFixture : public BothPathsTest, public ::testing::WithParamInterface<bool> {
 protected:
  bool Hardware() const { return GetParam(); }
  static WindowRunState& Run() { return g_SystemState.run; }

  // 512 x 384 x 16 on a 32-bit desktop, full screen (window_mode 0) or in a window.
  void StartIn(int window_mode) {
    window_mode_ = window_mode;
    ASSERT_NO_FATAL_FAILURE(Start(Hardware(), 512, 384, 16, 32));
  }

  static void Post(const std::vector<Posted>& messages) {
    for (const Posted& m : messages) platform::PostMessageA(GetMainHwnd(), m.message, m.wParam, 0);
  }

  // Full screen and inactive; the activation queued next recovers, and that recovery's input start pumps a
  // deactivation, whose callback asks for a switch, and the activation after it: the switch and a second
  // recovery are held until the recovery is done.
  static void QueueASwitchAskedInsideARecovery(void (*callback)(int active, void* data)) {
    platform::SendMessageA(GetMainHwnd(), platform::WM_ACTIVATE, platform::WA_INACTIVE, 0);
    ASSERT_EQ(Run().active, 0);
    Run().activation_callback = callback;
    Post({kActive, kInactive, kActive});
  }

  static void ExpectMode(int width, int height, int bits) {
    int w = 0, h = 0, b = 0;
    GetScreenModeInfo(&w, &h, &b);
    EXPECT_EQ(w, width);
    EXPECT_EQ(h, height);
    EXPECT_EQ(b, bits);
  }

  // The engine still draws and presents on the path it started on.
  void ExpectDrawsAndPresents() {
    ASSERT_EQ(g_GraphicsState.hardware_mode, Hardware() ? 1 : 0);
    ASSERT_EQ(SelectDrawTarget(DRAW_TARGET_BACK), 0);
    EXPECT_EQ(ClearDrawTarget(nullptr), 0);
    EXPECT_EQ(DrawColorRect(0, 0, 64, 48, PackScreenColor(200, 40, 40), 1), 0);
    EXPECT_EQ(PresentScreen(), 0);
  }

  // How many times the log holds `text`.
  size_t LogCount(const std::string& text) const { return test_support::LogInCount(folder_, text); }

  // The end's leak list is the log's last word: nothing made again after the end freed it.
  void EndAndExpectNothingLeftOrRestarted() {
    EXPECT_EQ(ShutDownEngine(), 0);
    std::string log = test_support::ReadLogIn(folder_);
    size_t last = log.rfind("Alloc num:");
    ASSERT_NE(last, std::string::npos) << log;
    EXPECT_EQ(log.compare(last, 11, "Alloc num:0"), 0) << log.substr(last, 40);
    EXPECT_FALSE(IsInputStarted()) << "input runs after the end";
    EXPECT_EQ(g_GraphicsState.started, 0) << "graphics run after the end";
  }
};

// An activation callback that asks for 640 x 480 x 16 when the window goes inactive, counting the requests and
// keeping the last answer.
inline int g_vga_requests = 0;
inline int g_vga_result = -2;
inline void AskForVgaWhenInactive(int active, void*) {
  if (active != 0) return;
  ++g_vga_requests;
  g_vga_result = RequestScreenMode(640, 480, 16, 60);
}

inline std::string PathName(const ::testing::TestParamInfo<bool>& info) {
  return info.param ? "Device" : "Software";
}

}  // namespace tervalo::testing
