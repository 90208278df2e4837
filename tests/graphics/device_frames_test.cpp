// device_frames_test.cpp -- the device path draws the same frames as the software path.
#include <gtest/gtest.h>

#include "engine/font/font.h"
#include "engine/graphics/draw_target.h"
#include "engine/graphics/graph_make.h"
#include "engine/graphics/graph_record.h"
#include "tests/graphics/both_paths.h"
#include "tests/graphics/graphics_fixture.h"
#include "tests/graphics/image_files.h"
#include "tests/graphics/mask_scene.h"
#include "tests/graphics/test_scene.h"

namespace tervalo::testing {
namespace {

class DeviceFramesTest : public BothPathsTest {
 protected:
  // Draws on both paths and expects per-channel differences of at most `tolerance`.
  void ExpectSameFrames(int bits, int desktop_bits, int tolerance, const std::function<void()>& draw) {
    Frame software;
    Frame hardware;
    ASSERT_NO_FATAL_FAILURE(RunBoth(64, 48, bits, desktop_bits, draw, &software, &hardware));
    ASSERT_EQ(software.width, 64);
    FrameDifference d = Compare(software, hardware, bits);
    EXPECT_LE(d.most, tolerance) << "at " << d.x << "," << d.y << ": " << std::hex << software.At(d.x, d.y)
                                 << " (software) vs " << hardware.At(d.x, d.y);
  }
};

struct DepthCase {
  int bits;
  int desktop_bits;
  int tolerance;
};
// A window takes the desktop's depth; 16-bit alpha-test textures keep 5 green bits.
const DepthCase kDepths[] = {{32, 32, 0}, {16, 16, 1}};

TEST_F(DeviceFramesTest, SceneOfFilesPartsMirrorsStretchesBoxesAndCaptures) {
  for (const DepthCase& c : kDepths) {
    SceneHandles h;
    ExpectSameFrames(c.bits, c.desktop_bits, c.tolerance, [&] { ASSERT_NO_FATAL_FAILURE(DrawScene(folder_, &h)); });
  }
}

// Graphics with an alpha channel, tiles and a drawable target drawn back onto the screen.
void DrawAlphaAndTargets() {
  GraphImage image = MakeImage(12, 10, [](int x, int y) { return static_cast<uint32_t>((x * 20) << 16 | (y * 25) << 8 | 90); });
  GraphImage alpha = MakeImage(12, 10, [](int x, int) { return x < 6 ? 0xFFFFFFu : 0x000000u; });
  int with_alpha = MakeGraphFromGraphImage(&image, &alpha, 1, 0, 0);
  FreeGraphImage(&image);
  FreeGraphImage(&alpha);
  ASSERT_GE(with_alpha, 0);
  SetNewGraphDrawableFlag(1);
  int target = CreateBlankGraph(16, 16, 0);
  SetNewGraphDrawableFlag(0);
  ASSERT_GE(target, 0);
  ASSERT_EQ(SelectDrawTarget(target), 0);
  ASSERT_EQ(ClearDrawTarget(nullptr), 0);
  ASSERT_EQ(DrawColorRect(2, 2, 14, 14, PackScreenColor(200, 60, 30), 1), 0);
  ASSERT_EQ(SelectDrawTarget(DRAW_TARGET_BACK), 0);
  ASSERT_EQ(ClearDrawTarget(nullptr), 0);
  ASSERT_EQ(DrawColorRect(0, 0, 64, 48, PackScreenColor(20, 40, 60), 1), 0);
  ASSERT_EQ(BlitGraph(1, 1, with_alpha, 1), 0);
  ASSERT_EQ(BlitGraph(20, 1, with_alpha, 0), 0);  // a source with alpha blends without the flag too
  for (int i = 0; i < 3; ++i) ASSERT_EQ(BlitGraph(1 + 12 * i, 14, with_alpha, 1), 0);  // tiles
  // 200 pixels wide on a 64-pixel screen: textures of 128, 64 and 8, drawn partly off the left edge.
  GraphImage wide_image = MakeImage(200, 6, [](int x, int y) { return (x + y) % 7 == 0 ? 0xFF00FFu : static_cast<uint32_t>(x << 16 | 0x4080); });
  SetImageColorKey(255, 0, 255);
  int wide = MakeGraphFromGraphImage(&wide_image, nullptr, 1, 0, 0);
  FreeGraphImage(&wide_image);
  ASSERT_GE(wide, 0);
  if (g_GraphicsState.hardware_mode != 0) {
    EXPECT_EQ(LookupGraphRecord(wide)->draw_tile_count, 3);
  }
  ASSERT_EQ(BlitGraph(-120, 40, wide, 1), 0);
  ASSERT_EQ(BlitGraph(40, 26, target, 0), 0);
  ASSERT_EQ(SetDrawClipRect(10, 30, 30, 40), 0);
  ASSERT_EQ(BlitGraph(5, 28, target, 0), 0);  // clipped on three sides
  ASSERT_EQ(SetDrawClipRect(0, 0, 64, 48), 0);
  ASSERT_EQ(PresentScreen(), 0);
}

TEST_F(DeviceFramesTest, AlphaTilesClipsAndDrawableTargets) {
  for (const DepthCase& c : kDepths) ExpectSameFrames(c.bits, c.desktop_bits, c.tolerance, DrawAlphaAndTargets);
}

// Red and blue halves, then yellow whose right half is DXT1's transparent entry (equal end colours, so its kept
// colour is exact too); DXT3 and DXT5 make the bottom half of each block transparent. Only end colours are used:
// a DXT1 graphic lies in a 16-bit texture on the device, which keeps them exactly.
const std::vector<DxtBlock> kDxtBlocks = {{0xF800, 0x001F, 0x50505050u, 0x0000'0000'FFFF'FFFFull},
                                          {0xFFE0, 0xFFE0, 0xF4F4F4F4u, 0x0000'0000'FFFF'FFFFull}};
// DXT5: end alphas 255 and 0, index 0 in the top two rows and 1 in the bottom two.
constexpr uint64_t kDxt5Alpha = 0xFFull | 0x249249000000ull << 16;
const std::vector<DxtBlock> kDxt5Blocks = {{0xF800, 0x001F, 0x50505050u, kDxt5Alpha},
                                           {0xFFE0, 0xFFE0, 0xF4F4F4F4u, kDxt5Alpha}};

struct DxtCase {
  const char* fourcc;
  const std::vector<DxtBlock>* blocks;
};
const DxtCase kDxtCases[] = {{"DXT1", &kDxtBlocks}, {"DXT3", &kDxtBlocks}, {"DXT5", &kDxt5Blocks}};

TEST_F(DeviceFramesTest, BlockCompressedGraphicsDrawTheirColours) {
  for (const DepthCase& c : kDepths) {
    ExpectSameFrames(c.bits, c.desktop_bits, c.tolerance, [this] {
      ASSERT_EQ(ClearDrawTarget(nullptr), 0);
      ASSERT_EQ(DrawColorRect(0, 0, 64, 48, PackScreenColor(90, 90, 90), 1), 0);
      int x = 2;
      for (const DxtCase& d : kDxtCases) {
        std::string path = folder_ + "/" + d.fourcc + ".dds";
        ASSERT_TRUE(WriteDxtDdsFile(path, d.fourcc, 8, 4, *d.blocks));
        int graph = ReadGraphFile(path.c_str(), 0);
        ASSERT_GE(graph, 0) << d.fourcc;
        ASSERT_EQ(BlitGraph(x, 2, graph, 1), 0);
        ASSERT_EQ(BlitGraph(x, 10, graph, 0), 0);
        x += 12;
      }
      ASSERT_EQ(PresentScreen(), 0);
      Frame f = LastFrame();
      for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(kDxtCases[i].fourcc);
        EXPECT_EQ(f.At(2 + 12 * i, 2), 0xFF0000u);
        EXPECT_EQ(f.At(2 + 12 * i + 3, 2), 0x0000FFu);
        EXPECT_EQ(f.At(2 + 12 * i + 4, 2), 0xFFFF00u);
        EXPECT_EQ(f.At(2 + 12 * i + 5, 2), 0xFFFF00u);
      }
    });
  }
}

// The device rounds the tinted colour where the software renderer truncates it: one unit at most.
TEST_F(DeviceFramesTest, TintedGraphicsAndBoxesWithinOneUnit) {
  auto draw = [] {
    GraphImage image = MakeImage(12, 10, [](int x, int y) { return static_cast<uint32_t>((x * 20) << 16 | (y * 25) << 8 | 90); });
    int graph = MakeGraphFromGraphImage(&image, nullptr, 0, 0, 0);
    FreeGraphImage(&image);
    ASSERT_EQ(ClearDrawTarget(nullptr), 0);
    SetDrawTint(255, 128, 64);
    ASSERT_EQ(BlitGraph(3, 3, graph, 0), 0);
    ASSERT_EQ(DrawColorRect(20, 3, 40, 20, PackScreenColor(250, 130, 77), 1), 0);
    SetDrawTint(255, 255, 255);
    ASSERT_EQ(PresentScreen(), 0);
  };
  for (const DepthCase& c : kDepths) ExpectSameFrames(c.bits, c.desktop_bits, 1, draw);
}

// One blend mode the software renderer draws, over a gradient, at two strengths, for graphics and boxes.
void DrawBlends(int mode) {
  GraphImage image = MakeImage(8, 8, [](int x, int y) { return static_cast<uint32_t>((x * 30) << 16 | 0x80 << 8 | y * 30); });
  int graph = MakeGraphFromGraphImage(&image, nullptr, 0, 0, 0);
  FreeGraphImage(&image);
  ASSERT_GE(graph, 0);
  ASSERT_EQ(ClearDrawTarget(nullptr), 0);
  for (int y = 0; y < 48; ++y) ASSERT_EQ(DrawColorRect(0, y, 64, y + 1, PackScreenColor(y * 5, 255 - y * 5, 128), 1), 0);
  int x = 1;
  for (int parameter : {255, 200, 100, 30}) {
    ChangeBlendMode(mode, parameter);
    ASSERT_EQ(BlitGraph(x, 2, graph, 0), 0);
    ASSERT_EQ(BlitGraph(x, 30, graph, 0), 0);
    ASSERT_EQ(DrawColorRect(x, 14, x + 6, 20, PackScreenColor(90, 180, 40), 1), 0);
    x += 10;
  }
  ChangeBlendMode(BLEND_MODE_NONE, 0);
  ASSERT_EQ(PresentScreen(), 0);
}

TEST_F(DeviceFramesTest, BlendsAgreeWithinTwoUnits) {
  for (int mode : {BLEND_MODE_ALPHA, BLEND_MODE_ADD, BLEND_MODE_MULTIPLY}) {
    SCOPED_TRACE(mode);
    ExpectSameFrames(32, 32, 2, [mode] { DrawBlends(mode); });
  }
}

// The software renderer's packed subtraction keeps guard bits: red and green may come out one higher.
TEST_F(DeviceFramesTest, SubtractAgreesWithinThreeUnits) {
  ExpectSameFrames(32, 32, 3, [] { DrawBlends(BLEND_MODE_SUBTRACT); });
}

// Without a device blend op the subtract is drawn as invert, add, invert; the caller's settings stay.
TEST_F(DeviceFramesTest, SubtractEmulationMatchesAndLeavesTheSettings) {
  platform::D3D9TestSwitches switches;
  switches.no_blend_op = true;
  platform::SetD3D9TestSwitches(switches);
  ExpectSameFrames(32, 32, 3, [] {
    SetDrawTint(200, 255, 255);
    ChangeBlendMode(BLEND_MODE_SUBTRACT, 100);
    DrawBlends(BLEND_MODE_SUBTRACT);
    int parameter = 0;
    EXPECT_EQ(GetBlendMode(&parameter), BLEND_MODE_NONE);  // DrawBlends ends in mode 0
    ChangeBlendMode(BLEND_MODE_SUBTRACT, 100);
    ASSERT_EQ(DrawColorRect(50, 40, 60, 46, PackScreenColor(30, 30, 30), 1), 0);
    EXPECT_EQ(GetBlendMode(&parameter), BLEND_MODE_SUBTRACT);
    EXPECT_EQ(parameter, 100);
    EXPECT_EQ(GetDrawTint(), 0xC8FFFFu);
    ChangeBlendMode(BLEND_MODE_NONE, 0);
    SetDrawTint(255, 255, 255);
    ASSERT_EQ(PresentScreen(), 0);
  });
}

// Through the mask screen (text too: its glyphs go through the mask twice on the device): all-zero bytes,
// then both kinds of mask regions, then the same reversed.
TEST_F(DeviceFramesTest, MaskedFramesAgreeWithBothKindsOfRegions) {
  for (const DepthCase& c : kDepths) {
    for (int step = 0; step < 3; ++step) {
      SCOPED_TRACE(step);
      ExpectSameFrames(c.bits, c.desktop_bits, c.tolerance, [step] {
        int sprite = MakeMaskSprite();
        int font = CreateFontToHandle(nullptr, 16, -1, 0, -1, -1, 0, -1, -1);
        ASSERT_GE(sprite, 0);
        ASSERT_GE(font, 0);
        ASSERT_EQ(CreateMaskScreen(), 0);
        if (step > 0) {
          ASSERT_NO_FATAL_FAILURE(FillMaskRegions());
        }
        SetMaskReversal(step == 2 ? 1 : 0);
        ASSERT_NO_FATAL_FAILURE(DrawMaskFrame(sprite, font, true));
        SetMaskReversal(0);
      });
    }
  }
}

TEST_F(DeviceFramesTest, OutlineLightsItsBorderPixelsOnce) {
  ASSERT_NO_FATAL_FAILURE(Start(true, 64, 48, 32, 32));
  ASSERT_EQ(ClearDrawTarget(nullptr), 0);
  ChangeBlendMode(BLEND_MODE_ADD, 100);
  ASSERT_EQ(DrawOutlineRect(10, 10, 20, 15, PackScreenColor(255, 255, 255)), 0);
  ChangeBlendMode(BLEND_MODE_NONE, 0);
  ASSERT_EQ(PresentScreen(), 0);
  Frame f = LastFrame();
  int lit = 0;
  for (int y = 0; y < f.height; ++y) {
    for (int x = 0; x < f.width; ++x) {
      uint32_t c = f.At(x, y);
      if (c == 0) continue;
      ++lit;
      EXPECT_EQ(c, 0x646464u) << x << "," << y;  // one add of 100 / 255, never two
      bool border = (y == 10 || y == 14 || x == 10 || x == 19) && x >= 10 && x <= 19 && y >= 10 && y <= 14;
      EXPECT_TRUE(border) << x << "," << y;
    }
  }
  EXPECT_EQ(lit, 26);
}

}  // namespace
}  // namespace tervalo::testing
