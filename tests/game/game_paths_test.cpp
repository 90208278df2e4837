// game_paths_test.cpp -- a scripted run of Tumblewick on a 16-bit desktop gives the same frames through the
// device as through the software renderer (within one unit of the 5-6-5 screen).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "support/source_folder.h"
#include "support/temp_folder.h"
#include "engine/graphics/graphics_state.h"
#include "game/game_session.h"
#include "game/screens.h"
#include "platform/backend.h"
#include "platform/gdi/screen_output.h"
#include "platform/input/headless_input.h"
#include "platform/window/headless_control.h"

namespace {

using namespace tumblewick;

std::string SourceDir() { return test_support::SourceFolder(); }

using Frame = std::vector<uint32_t>;

Frame LastFrame() {
  tervalo::platform::WindowPicture p = tervalo::platform::GetLastPresentedPicture();
  if (p.pixels == nullptr) return {};
  return Frame(p.pixels, p.pixels + static_cast<size_t>(p.width) * p.height);
}

// The largest difference of two 5-6-5 frames, in units of each field.
int FieldDifference(const Frame& a, const Frame& b) {
  if (a.size() != b.size() || a.empty()) return 1000;
  int most = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    const int shifts[3][2] = {{16, 3}, {8, 2}, {0, 3}};
    for (const auto& s : shifts) {
      int d = std::abs(static_cast<int>(((a[i] >> s[0]) & 0xFF) >> s[1]) -
                       static_cast<int>(((b[i] >> s[0]) & 0xFF) >> s[1]));
      most = std::max(most, d);
    }
  }
  return most;
}

// Title, the first round's start and 90 frames of play with the same keys, frames kept at each step.
std::vector<Frame> PlayScript(bool hardware) {
  std::vector<Frame> frames;
  setenv("TERVALO_RENDERER", hardware ? "hardware" : "software", 1);
  tervalo::platform::SetBackend(tervalo::platform::Backend::Headless);
  tervalo::platform::SetHeadlessDesktop(1920, 1080, 16);
  tervalo::platform::ResetHeadlessInput();
  tervalo::platform::ResetPresentCapture();
  EXPECT_EQ(StartGameEngine(), 0);
  EXPECT_EQ(tervalo::g_GraphicsState.hardware_mode, hardware ? 1 : 0);
  tervalo::SeedRandom(20261214);
  GameSession g;
  MakeGameObjects(g);
  // Down and up again, then the first item: each press held four passes and released for two.
  std::vector<tervalo::platform::HeadlessKeyStep> steps;
  int f = tervalo::platform::GetHeadlessInputFrame() + 2;
  for (int key : {tervalo::KEY_CODE_DOWN, tervalo::KEY_CODE_UP, tervalo::KEY_CODE_Z}) {
    steps.push_back({f, {key}});
    steps.push_back({f + 4, {}});
    f += 6;
  }
  tervalo::platform::SetHeadlessKeyScript(steps);
  EXPECT_EQ(RunTitleScreen(g.options), TITLE_ONE_PLAYER);
  tervalo::platform::ClearHeadlessKeyScript();
  frames.push_back(LastFrame());
  SetUpPlayers(g, 0);
  StartRoundAll(g);
  frames.push_back(LastFrame());
  for (int i = 0; i < 90; ++i) {
    tervalo::platform::ReleaseAllHeadlessKeys();
    if (i < 40) tervalo::platform::SetHeadlessKey(tervalo::KEY_CODE_RIGHT, true);
    if (i == 50) tervalo::platform::SetHeadlessKey(tervalo::KEY_CODE_X, true);
    if (i == 60) tervalo::platform::SetHeadlessKey(tervalo::KEY_CODE_Z, true);
    EXPECT_EQ(StepFrame(g), FrameResult::Continue);
    if (i % 30 == 29) frames.push_back(LastFrame());
  }
  tervalo::platform::ReleaseAllHeadlessKeys();
  FreeGameObjects(g);
  tervalo::ShutDownEngine();
  unsetenv("TERVALO_RENDERER");
  return frames;
}

TEST(GamePathsTest, ScriptedRunGivesTheSameFramesOnBothPaths) {
  test_support::TempFolder folder;
  ASSERT_TRUE(folder.Make("tumblewick_paths_"));
  ASSERT_TRUE(folder.Enter());
  ASSERT_EQ(system(("ln -s '" + SourceDir() + "/data' data").c_str()), 0);
  std::vector<Frame> software = PlayScript(false);
  std::vector<Frame> hardware = PlayScript(true);
  ASSERT_EQ(software.size(), hardware.size());
  for (size_t i = 0; i < software.size(); ++i) {
    EXPECT_LE(FieldDifference(software[i], hardware[i]), 1) << "frame " << i << ": " << software[i].size() << " " << hardware[i].size();
  }
  tervalo::platform::ResetHeadlessInput();
  EXPECT_TRUE(folder.Leave());
  EXPECT_TRUE(folder.Remove());
}

}  // namespace
