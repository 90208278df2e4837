// device_restore_test.cpp -- after a lost device the pictures come back from their files, the rest black.
#include <gtest/gtest.h>

#include <cstdio>

#include "engine/graphics/device/device_record.h"
#include "engine/graphics/device/device_restore.h"
#include "engine/graphics/draw_target.h"
#include "tests/graphics/both_paths.h"
#include "tests/graphics/image_files.h"

namespace tervalo::testing {
namespace {

uint32_t Stripes(int x, int y) { return ((x / 4 + y / 4) % 2 == 0) ? 0xE03010u : 0x20C0F0u; }

int g_loads = -1;
int CountingReload() {
  g_loads = ReloadGraphsFromFiles();
  return 0;
}

class DeviceRestoreTest : public BothPathsTest {
 protected:
  void SetUp() override {
    BothPathsTest::SetUp();
    ASSERT_TRUE(WritePngFile(folder_ + "/stripes.png", 40, 8, Stripes));
  }

  // The file graphic, a blank graphic and the ten pieces of one file, drawn and presented.
  void Draw() {
    ASSERT_EQ(ClearDrawTarget(nullptr), 0);
    ASSERT_EQ(DrawColorRect(0, 0, 64, 48, PackScreenColor(90, 90, 90), 1), 0);
    ASSERT_EQ(BlitGraph(2, 2, file_, 0), 0);
    ASSERT_EQ(BlitGraph(2, 12, blank_, 0), 0);
    for (int i = 0; i < 10; ++i) ASSERT_EQ(BlitGraph(2 + 4 * (i % 5), 24 + 8 * (i / 5), pieces_[i], 0), 0);
    ASSERT_EQ(PresentScreen(), 0);
  }

  void Load() {
    std::string path = folder_ + "/stripes.png";
    file_ = ReadGraphFile(path.c_str(), 0);
    ASSERT_GE(file_, 0);
    blank_ = CreateBlankGraph(16, 8, 0);
    ASSERT_GE(blank_, 0);
    ASSERT_EQ(ReadDividedGraphFile(path.c_str(), 10, 10, 1, 4, 8, pieces_, 0), 0);
  }

  int file_ = -1;
  int blank_ = -1;
  int pieces_[10] = {};
};

TEST_F(DeviceRestoreTest, PicturesComeBackFromTheirFilesAfterALoss) {
  ASSERT_NO_FATAL_FAILURE(Start(true, 64, 48, 32, 32));
  ASSERT_NO_FATAL_FAILURE(Load());
  ASSERT_NO_FATAL_FAILURE(Draw());
  Frame before = LastFrame();
  EXPECT_EQ(before.At(2, 2), 0xE03010u);
  EXPECT_EQ(before.At(6, 2), 0x20C0F0u);
  EXPECT_EQ(before.At(2, 12), 0x000000u);  // a blank graphic starts black

  platform::LoseD3D9Devices();
  EXPECT_EQ(PresentScreen(), -1);
  ASSERT_EQ(InstallGraphReloadCallback(CountingReload), 0);
  ASSERT_EQ(RecoverGraphicsDevice(), 0);
  ASSERT_EQ(g_GraphicsState.hardware_mode, 1);
  EXPECT_EQ(g_loads, 1);  // one load serves the whole graphic and the ten pieces
  ASSERT_NO_FATAL_FAILURE(Draw());
  Frame after = LastFrame();
  FrameDifference d = Compare(before, after);
  EXPECT_EQ(d.most, 0) << "at " << d.x << "," << d.y;
  InstallGraphReloadCallback(nullptr);
}

// Block-compressed pictures expand on loading and again on the reload: a solid red 4x4 block in each kind.
TEST_F(DeviceRestoreTest, BlockCompressedPicturesComeBackRedAfterALoss) {
  ASSERT_NO_FATAL_FAILURE(Start(true, 64, 48, 32, 32));
  const char* const kinds[] = {"DXT1", "DXT3", "DXT5"};
  int graphs[3] = {};
  for (int i = 0; i < 3; ++i) {
    std::string path = folder_ + "/red" + kinds[i] + ".dds";
    // Opaque in every kind: DXT3's alpha bits all set, DXT5's first end alpha 255 at index 0.
    ASSERT_TRUE(WriteDxtDdsFile(path, kinds[i], 4, 4, {{0xF800, 0x0000, 0, i == 1 ? ~0ull : 0xFFull}}));
    graphs[i] = ReadGraphFile(path.c_str(), 0);
    ASSERT_GE(graphs[i], 0) << kinds[i];
  }
  auto draw = [&] {
    ASSERT_EQ(ClearDrawTarget(nullptr), 0);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(BlitGraph(2 + 8 * i, 2, graphs[i], 1), 0);
    ASSERT_EQ(PresentScreen(), 0);
    Frame f = LastFrame();
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(f.At(2 + 8 * i, 2), 0xFF0000u) << kinds[i];
      EXPECT_EQ(f.At(5 + 8 * i, 5), 0xFF0000u) << kinds[i];
    }
  };
  ASSERT_NO_FATAL_FAILURE(draw());
  platform::LoseD3D9Devices();
  ASSERT_EQ(RecoverGraphicsDevice(), 0);
  ASSERT_EQ(g_GraphicsState.hardware_mode, 1);
  ASSERT_NO_FATAL_FAILURE(draw());
}

// The window procedure finds the loss when the window becomes active again and rebuilds the device.
TEST_F(DeviceRestoreTest, ActivationAfterALossRebuildsTheDevice) {
  ASSERT_NO_FATAL_FAILURE(Start(true, 64, 48, 32, 32));
  ASSERT_NO_FATAL_FAILURE(Load());
  platform::LoseD3D9Devices();
  EXPECT_EQ(PresentScreen(), -1);
  platform::PostMessageA(GetMainHwnd(), platform::WM_ACTIVATE, 1, 0);
  ProcessFrameEvents();
  ASSERT_NO_FATAL_FAILURE(Draw());
  EXPECT_EQ(LastFrame().At(2, 2), 0xE03010u);
}

TEST_F(DeviceRestoreTest, AFileGoneSinceLeavesItsGraphicClearedAndLogged) {
  ASSERT_NO_FATAL_FAILURE(Start(true, 64, 48, 32, 32));
  ASSERT_NO_FATAL_FAILURE(Load());
  ASSERT_EQ(std::remove((folder_ + "/stripes.png").c_str()), 0);
  platform::LoseD3D9Devices();
  ASSERT_EQ(RecoverGraphicsDevice(), 0);
  ASSERT_NO_FATAL_FAILURE(Draw());
  Frame after = LastFrame();
  EXPECT_EQ(after.At(2, 2), 0x000000u);
  EXPECT_EQ(after.At(30, 30), 0x5A5A5Au);
  FILE* log = std::fopen((folder_ + "/Log.txt").c_str(), "rb");
  ASSERT_NE(log, nullptr);
  std::string text;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, log)) > 0;) text.append(buffer, n);
  std::fclose(log);
  EXPECT_NE(text.find("stripes.png がロードできませんでした"), std::string::npos);
}

TEST_F(DeviceRestoreTest, ARebuildWithoutADeviceGoesOnInSoftware) {
  ASSERT_NO_FATAL_FAILURE(Start(true, 64, 48, 32, 32));
  ASSERT_NO_FATAL_FAILURE(Load());
  platform::D3D9TestSwitches switches;
  switches.create_device_fails = true;
  platform::SetD3D9TestSwitches(switches);
  platform::LoseD3D9Devices();
  ASSERT_EQ(RecoverGraphicsDevice(), 0);
  EXPECT_EQ(g_GraphicsState.hardware_mode, 0);
  ASSERT_NE(g_GraphicsState.software_screen, nullptr);
  EXPECT_EQ(DrawColorRect(0, 0, 64, 48, PackScreenColor(90, 90, 90), 1), 0);
  EXPECT_EQ(BlitGraph(2, 2, file_, 0), -1);  // its textures went with the device
  EXPECT_EQ(PresentScreen(), 0);
  EXPECT_EQ(LastFrame().At(30, 30), 0x5A5A5Au);
}

}  // namespace
}  // namespace tervalo::testing
