// mask_screen_test.cpp -- mask handles and the mask screen: idle results, masked frames in software, targets
// wider than the screen, a lost device, and nothing left at the end.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/core/handle.h"
#include "engine/core/tracked_memory.h"
#include "engine/font/font.h"
#include "engine/graphics/device/device_restore.h"
#include "engine/graphics/draw_target.h"
#include "engine/graphics/graph_record.h"
#include "tests/graphics/both_paths.h"
#include "tests/graphics/mask_scene.h"

namespace tervalo::testing {
namespace {

class MaskScreenTest : public BothPathsTest {
 protected:
  std::string Log() const {
    std::string text;
    FILE* file = std::fopen((folder_ + "/Log.txt").c_str(), "rb");
    if (file == nullptr) return text;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
    std::fclose(file);
    return text;
  }
};

// `masked` where a mask byte is set (or, reversed, where none is), `unmasked` elsewhere.
Frame Composed(const Frame& masked, const Frame& unmasked, bool reversed) {
  Frame f = unmasked;
  for (int y = 0; y < f.height; ++y) {
    for (int x = 0; x < f.width; ++x) {
      if (MaskByteSetAt(x, y) != reversed) f.pixels[static_cast<size_t>(y) * f.width + x] = masked.pixels[static_cast<size_t>(y) * f.width + x];
    }
  }
  return f;
}

TEST_F(MaskScreenTest, WithoutAMadeMaskScreenNothingIsMaskedOrAllocated) {
  ShutDownEngine();
  EXPECT_EQ(EnableMaskScreen(1), -1);
  EXPECT_EQ(ReleaseAllMaskHandles(), 0);
  EXPECT_EQ(ReleaseMaskHandle(MakeHandleValue(HANDLE_KIND_SOUND, 0, 0)), -1);
  EXPECT_EQ(ReleaseMaskHandle(MakeHandleValue(HANDLE_KIND_MASK, 0, 512)), -1);
  EXPECT_EQ(ReleaseMaskHandle(MakeHandleValue(HANDLE_KIND_MASK, 0, 0)), -1);  // a free slot
  EXPECT_EQ(ReleaseMaskHandle(-1), -1);

  ASSERT_NO_FATAL_FAILURE(Start(false, 64, 48, 32, 32));
  EXPECT_EQ(IsMaskScreenRequested(), 1);  // asked for from the start, made by nothing
  int blocks = GetTrackedMemoryBlockCount();
  EXPECT_EQ(MakeMaskScreen(0), 0);
  EXPECT_EQ(GetTrackedMemoryBlockCount(), blocks);
  EXPECT_EQ(g_MaskScreenState.mask_bytes, nullptr);
  // Without a mask byte buffer the request is not stored.
  EXPECT_EQ(EnableMaskScreen(0), -1);
  EXPECT_EQ(IsMaskScreenRequested(), 1);
  EXPECT_EQ(EnableMaskScreen(1), -1);
  EXPECT_FALSE(IsMaskScreenEnabled());
  int sprite = MakeMaskSprite();
  ASSERT_GE(sprite, 0);
  ASSERT_NO_FATAL_FAILURE(DrawMaskFrame(sprite, -1, false));
  Frame plain = LastFrame();

  // A byte buffer made without the made flag: the switch is stored, but the draws still go straight on.
  EXPECT_EQ(MakeMaskScreen(1), 0);
  ASSERT_NE(g_MaskScreenState.mask_bytes, nullptr);
  ASSERT_EQ(FillMaskBytes(RECT{0, 0, 64, 48}, 1), 0);
  ASSERT_NO_FATAL_FAILURE(DrawMaskBackground());
  EXPECT_EQ(EnableMaskScreen(1), 0);
  EXPECT_EQ(IsMaskScreenRequested(), 1);
  EXPECT_FALSE(IsMaskScreenEnabled());
  ASSERT_NO_FATAL_FAILURE(DrawMaskScene(sprite, -1));
  ASSERT_EQ(PresentScreen(), 0);
  EXPECT_EQ(Compare(plain, LastFrame()).most, 0);
}

TEST_F(MaskScreenTest, HandlesAreReleasedOnceAndAllAtTheEnd) {
  ASSERT_NO_FATAL_FAILURE(Start(false, 64, 48, 32, 32));
  int blocks = GetTrackedMemoryBlockCount();
  int first = CreateMaskHandle(16, 8);
  int second = CreateMaskHandle(4, 4);
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  EXPECT_EQ(HandleKindOf(first), HANDLE_KIND_MASK);
  EXPECT_EQ(GetTrackedMemoryBlockCount(), blocks + 2);
  EXPECT_EQ(ReleaseMaskHandle(first), 0);
  EXPECT_EQ(ReleaseMaskHandle(first), -1);
  EXPECT_EQ(GetTrackedMemoryBlockCount(), blocks + 1);
  // The slot taken again gets another check value: the old handle stays dead.
  int third = CreateMaskHandle(2, 2);
  EXPECT_EQ(HandleIndexOf(third), HandleIndexOf(first));
  EXPECT_EQ(ReleaseMaskHandle(first), -1);
  EXPECT_EQ(ReleaseAllMaskHandles(), 0);
  EXPECT_EQ(GetTrackedMemoryBlockCount(), blocks);
  EXPECT_EQ(ReleaseMaskHandle(second), -1);

  // Graphics end frees a live mask screen and live handles.
  ASSERT_EQ(CreateMaskScreen(), 0);
  ASSERT_GE(CreateMaskHandle(8, 8), 0);
  ShutDownEngine();
  EXPECT_EQ(g_MaskScreenState.mask_bytes, nullptr);
  EXPECT_EQ(g_MaskScreenState.made, 0);
  EXPECT_NE(Log().find("Alloc num:0"), std::string::npos);
}

// A window move with the front screen as target switches the mask screen off and back to what was asked
// for: on stays on, off stays off.
TEST_F(MaskScreenTest, AWindowMoveLeavesTheMaskScreenAsAskedFor) {
  ASSERT_NO_FATAL_FAILURE(Start(false, 64, 48, 32, 32));
  ASSERT_EQ(CreateMaskScreen(), 0);
  ASSERT_EQ(SelectDrawTarget(DRAW_TARGET_FRONT), 0);
  for (int flag : {1, 0, 1}) {
    SCOPED_TRACE(flag);
    ASSERT_EQ(EnableMaskScreen(flag), 0);
    platform::SendMessageA(GetMainHwnd(), platform::WM_MOVE, 0, platform::MakeLParam(30, 40));
    EXPECT_EQ(IsMaskScreenRequested(), flag);
    EXPECT_EQ(IsMaskScreenEnabled(), flag == 1);
    EXPECT_EQ(g_GraphicsState.software_target == &g_MaskScreenState.soft_screen, flag == 1);
  }
}

// Software screens of both depths: all-zero bytes change nothing; set bytes keep the target (the other
// bytes do with the reversal word). The quadrilateral's last column is copied back too.
TEST_F(MaskScreenTest, SoftwareFramesKeepTheTargetWhereTheMaskSaysSo) {
  for (int bits : {16, 32}) {
    SCOPED_TRACE(bits);
    ASSERT_NO_FATAL_FAILURE(Start(false, 64, 48, bits, bits));
    int sprite = MakeMaskSprite();
    int font = CreateFontToHandle(nullptr, 16, -1, 0, -1, -1, 0, -1, -1);
    ASSERT_GE(sprite, 0);
    ASSERT_GE(font, 0);
    ASSERT_NO_FATAL_FAILURE(DrawMaskBackground());
    ASSERT_EQ(PresentScreen(), 0);
    Frame background = LastFrame();
    ASSERT_NO_FATAL_FAILURE(DrawMaskFrame(sprite, font, false, true));
    Frame unmasked = LastFrame();
    EXPECT_NE(Compare(background, unmasked).most, 0);

    ASSERT_EQ(CreateMaskScreen(), 0);
    ASSERT_NO_FATAL_FAILURE(DrawMaskFrame(sprite, font, true, true));
    FrameDifference d = Compare(unmasked, LastFrame(), bits);
    EXPECT_EQ(d.most, 0) << "zero bytes, at " << d.x << "," << d.y;

    ASSERT_NO_FATAL_FAILURE(FillMaskRegions());
    for (int reversal : {0, 1}) {
      SCOPED_TRACE(reversal);
      SetMaskReversal(reversal);
      ASSERT_NO_FATAL_FAILURE(DrawMaskFrame(sprite, font, true, true));
      d = Compare(Composed(background, unmasked, reversal == 1), LastFrame(), bits);
      EXPECT_EQ(d.most, 0) << "at " << d.x << "," << d.y;
    }
    SetMaskReversal(0);
  }
}

// A drawable graphic wider than the screen: the masked draw reaches as far as the mask screen does, and
// no further (nothing read or written past it).
TEST_F(MaskScreenTest, ATargetWiderThanTheScreenIsDrawnOnlyWhereTheMaskScreenReaches) {
  for (bool hardware : {false, true}) {
    SCOPED_TRACE(hardware);
    ASSERT_NO_FATAL_FAILURE(Start(hardware, 64, 48, 32, 32));
    ASSERT_EQ(CreateMaskScreen(), 0);
    SetNewGraphDrawableFlag(1);
    int wide = CreateBlankGraph(128, 16, 0);
    SetNewGraphDrawableFlag(0);
    ASSERT_GE(wide, 0);
    ASSERT_EQ(SelectDrawTarget(wide), 0);
    EXPECT_TRUE(IsMaskScreenEnabled());
    ASSERT_EQ(ClearDrawTarget(nullptr), 0);
    ASSERT_EQ(DrawColorRect(0, 0, 128, 16, PackScreenColor(255, 255, 255), 1), 0);
    ASSERT_EQ(DrawColorRect(100, 4, 140, 20, PackScreenColor(255, 0, 0), 1), 0);
    ASSERT_EQ(SelectDrawTarget(DRAW_TARGET_BACK), 0);
    EnableMaskScreen(0);
    ASSERT_EQ(ClearDrawTarget(nullptr), 0);
    ASSERT_EQ(BlitGraph(0, 0, wide, 0), 0);     // its left half
    ASSERT_EQ(BlitGraph(-64, 20, wide, 0), 0);  // its right half
    ASSERT_EQ(PresentScreen(), 0);
    Frame f = LastFrame();
    EXPECT_EQ(f.At(0, 0), 0xFFFFFFu);
    EXPECT_EQ(f.At(63, 15), 0xFFFFFFu);
    EXPECT_EQ(f.At(0, 20), 0x000000u);
    EXPECT_EQ(f.At(40, 26), 0x000000u);
  }
}

// The copy back goes only between images of one pixel size, 2 or 4 bytes: a target of another size keeps its
// pixels (and nothing is read or written at the wrong stride).
TEST_F(MaskScreenTest, OnlyTargetsOfTheMaskScreensPixelSizeAreCopiedBackTo) {
  struct Case {
    int format;
    bool copied;
  };
  const Case cases[] = {{MEMIMG_FORMAT_RGB565, true}, {MEMIMG_FORMAT_XRGB8888, false}, {MEMIMG_FORMAT_MONO8, false}};
  ASSERT_NO_FATAL_FAILURE(Start(false, 64, 48, 16, 16));
  ASSERT_EQ(CreateMaskScreen(), 0);
  ASSERT_EQ(EnableMaskScreen(1), 0);
  WipeMemImg(&g_MaskScreenState.soft_screen, nullptr, 0x1234);
  MEMIMG* screen = g_GraphicsState.software_screen;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    MEMIMG target{};
    ASSERT_EQ(CreateMemImg(&target, 64, 48, -1, 0, c.format, 0, 0, 0, nullptr), 0);
    WipeMemImg(&target, nullptr, 0x77);
    g_GraphicsState.software_screen = &target;  // the image behind the mask for this draw
    EXPECT_EQ(EndMaskedDraw(RECT{-8, -8, 100, 100}), 0);
    g_GraphicsState.software_screen = screen;
    int bytes = target.body->layout->bytes_per_pixel;
    for (int y : {0, 47}) {
      for (int x : {0, 63}) {
        uint32_t value = 0;
        std::memcpy(&value, target.pixels + y * target.body->pitch + x * bytes, bytes);
        EXPECT_EQ(value, c.copied ? 0x1234u : 0x77u) << x << "," << y;
      }
    }
    ReleaseMemImg(&target);
  }
}

// A lost device takes the mask surfaces; the rebuild makes them again (the bytes start at 0 again) and
// the draws go on through the mask. Without the stage states forgotten at the rebuild, the second stage
// kept a colour argument the new device did not have, and the copy back came out black.
TEST_F(MaskScreenTest, TheMaskScreenComesBackAfterALostDevice) {
  ASSERT_NO_FATAL_FAILURE(Start(true, 64, 48, 32, 32));
  int sprite = MakeMaskSprite();
  ASSERT_GE(sprite, 0);
  ASSERT_NO_FATAL_FAILURE(DrawMaskFrame(sprite, -1, false));
  Frame unmasked = LastFrame();
  ASSERT_EQ(CreateMaskScreen(), 0);
  ASSERT_NO_FATAL_FAILURE(FillMaskRegions());
  ASSERT_NO_FATAL_FAILURE(DrawMaskFrame(sprite, -1, true));
  Frame before = LastFrame();
  EXPECT_NE(Compare(before, unmasked).most, 0);

  platform::LoseD3D9Devices();
  EXPECT_EQ(PresentScreen(), -1);
  ASSERT_EQ(RecoverGraphicsDevice(), 0);
  ASSERT_EQ(g_GraphicsState.hardware_mode, 1);
  EXPECT_TRUE(IsMaskScreenEnabled());
  ASSERT_NE(g_MaskScreenState.screen_surface, nullptr);
  ASSERT_NE(g_MaskScreenState.mask_bytes, nullptr);
  sprite = MakeMaskSprite();  // a graphic made from memory comes back black: it is made again
  ASSERT_GE(sprite, 0);
  ASSERT_NO_FATAL_FAILURE(DrawMaskFrame(sprite, -1, true));
  EXPECT_EQ(Compare(unmasked, LastFrame()).most, 0);
  ASSERT_NO_FATAL_FAILURE(FillMaskRegions());
  ASSERT_NO_FATAL_FAILURE(DrawMaskFrame(sprite, -1, true));
  FrameDifference d = Compare(before, LastFrame());
  EXPECT_EQ(d.most, 0) << "at " << d.x << "," << d.y;

  ShutDownEngine();
  EXPECT_EQ(g_MaskScreenState.screen_surface, nullptr);
  EXPECT_EQ(platform::CountLiveD3D9Objects(), 0);
  EXPECT_NE(Log().find("Alloc num:0"), std::string::npos);
}

// A rebuild that gets no device goes on in software: the mask surfaces went with the device, so the
// draws go straight to the screen rather than through anything released.
TEST_F(MaskScreenTest, ARebuildWithoutADeviceDrawsStraight) {
  ASSERT_NO_FATAL_FAILURE(Start(true, 64, 48, 32, 32));
  ASSERT_EQ(CreateMaskScreen(), 0);
  ASSERT_NO_FATAL_FAILURE(FillMaskRegions());
  ASSERT_EQ(EnableMaskScreen(1), 0);
  ASSERT_TRUE(IsMaskScreenEnabled());
  platform::D3D9TestSwitches switches;
  switches.create_device_fails = true;
  platform::SetD3D9TestSwitches(switches);
  platform::LoseD3D9Devices();
  ASSERT_EQ(RecoverGraphicsDevice(), 0);
  ASSERT_EQ(g_GraphicsState.hardware_mode, 0);
  EXPECT_FALSE(IsMaskScreenEnabled());
  EXPECT_EQ(g_MaskScreenState.mask_bytes, nullptr);
  EXPECT_EQ(EnableMaskScreen(1), -1);
  ASSERT_EQ(DrawColorRect(0, 0, 64, 48, PackScreenColor(90, 90, 90), 1), 0);
  ASSERT_EQ(PresentScreen(), 0);
  EXPECT_EQ(LastFrame().At(5, 5), 0x5A5A5Au);  // under a set mask byte, drawn all the same
  ShutDownEngine();
  EXPECT_NE(Log().find("Alloc num:0"), std::string::npos);
}

}  // namespace
}  // namespace tervalo::testing
