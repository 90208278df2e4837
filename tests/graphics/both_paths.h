// both_paths.h -- runs one drawing on the software path and on the device path and compares the frames.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/log_state.h"
#include "engine/core/system_state.h"
#include "engine/graphics/graphics_state.h"
#include "engine/tervalo.h"
#include "platform/backend.h"
#include "platform/d3d9/d3d9_test.h"
#include "platform/gdi/screen_output.h"
#include "platform/window/headless_control.h"
#include "platform/window/virtual_mode.h"
#include "support/headless_engine.h"
#include "support/temp_folder.h"

namespace tervalo::testing {

struct Frame {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB

  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x] & 0xFFFFFF; }
};

inline Frame LastFrame() {
  platform::WindowPicture p = platform::GetLastPresentedPicture();
  Frame f;
  f.width = p.width;
  f.height = p.height;
  if (p.pixels != nullptr) f.pixels.assign(p.pixels, p.pixels + static_cast<size_t>(p.width) * p.height);
  return f;
}

// The largest per-channel difference, and where it is.
struct FrameDifference {
  int most = 0;
  int x = -1;
  int y = -1;
};

// Differences in units of the screen's channels: 8 bits each at 32 bits, 5-6-5 fields at 16 bits.
inline FrameDifference Compare(const Frame& a, const Frame& b, int bits = 32) {
  const int drop[3] = {bits == 16 ? 3 : 0, bits == 16 ? 2 : 0, bits == 16 ? 3 : 0};  // blue, green, red
  FrameDifference d;
  if (a.width != b.width || a.height != b.height) return FrameDifference{1000, -1, -1};
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      uint32_t p = a.At(x, y);
      uint32_t q = b.At(x, y);
      for (int channel = 0; channel < 3; ++channel) {
        int shift = channel * 8;
        int diff = std::abs(static_cast<int>(((p >> shift) & 0xFF) >> drop[channel]) -
                            static_cast<int>(((q >> shift) & 0xFF) >> drop[channel]));
        if (diff > d.most) d = FrameDifference{diff, x, y};
      }
    }
  }
  return d;
}

// Starts the engine headless in a window on a desktop of `desktop_bits`, on the path asked for.
class BothPathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.Make("tervalo_paths_"));
    folder_ = temp_.path();
    ASSERT_TRUE(temp_.Enter());
  }
  void TearDown() override {
    ShutDownEngine();
    ChangeWindowMode(1);
    platform::SetVirtualMode(nullptr);
    platform::ResetD3D9TestSwitches();
    unsetenv("TERVALO_RENDERER");
    SetLogFolder("");
    EXPECT_TRUE(temp_.Leave());
    EXPECT_TRUE(temp_.Remove());
  }

  void Start(bool hardware, int width, int height, int bits, int desktop_bits) {
    ShutDownEngine();
    setenv("TERVALO_RENDERER", hardware ? "hardware" : "software", 1);
    ASSERT_NO_FATAL_FAILURE(test_support::StartHeadlessEngine(width, height, bits, desktop_bits, window_mode_));
    ASSERT_EQ(g_GraphicsState.hardware_mode, hardware ? 1 : 0) << "the device path did not start";
  }

  // The frame `draw` presents on each path.
  void RunBoth(int width, int height, int bits, int desktop_bits, const std::function<void()>& draw, Frame* software,
               Frame* hardware) {
    ASSERT_NO_FATAL_FAILURE(Start(false, width, height, bits, desktop_bits));
    draw();
    *software = LastFrame();
    ASSERT_NO_FATAL_FAILURE(Start(true, width, height, bits, desktop_bits));
    draw();
    *hardware = LastFrame();
  }

  test_support::TempFolder temp_;
  std::string folder_;
  int window_mode_ = 1;  // 0: Start starts full screen
};

}  // namespace tervalo::testing
