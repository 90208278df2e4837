// device_text_test.cpp -- text through the glyph cache's texture on the device path against the software path's
// pixels, and fonts that keep their handles across a lost device.
#include <gtest/gtest.h>

#include "engine/font/font.h"
#include "engine/font/screen_log.h"
#include "engine/font/font_state.h"
#include "engine/graphics/device/device_restore.h"
#include "engine/graphics/draw_settings.h"
#include "engine/graphics/draw_target.h"
#include "tests/graphics/both_paths.h"

namespace tervalo::testing {
namespace {

class DeviceTextTest : public BothPathsTest {};

// Text of one style over a coloured screen: plain, tinted, with spacing and turned, partly off the screen.
void DrawText(int style) {
  ASSERT_EQ(ClearDrawTarget(nullptr), 0);
  ASSERT_EQ(DrawColorRect(0, 0, 64, 48, PackScreenColor(30, 60, 90), 1), 0);
  int font = CreateFontToHandle(nullptr, 16, -1, style, -1, -1, 0, -1, -1);
  ASSERT_GE(font, 0);
  uint32_t white = PackScreenColor(255, 255, 255);
  uint32_t navy = PackScreenColor(0, 0, 160);
  ASSERT_EQ(DrawFontString(1, 0, "Ab漢", white, font, navy, 0), 0);
  SetDrawTint(255, 128, 0);
  ASSERT_EQ(DrawFontString(-3, 16, "Wy", white, font, navy, 0), 0);
  SetDrawTint(255, 255, 255);
  SetFontCharSpacing(2, font);
  ASSERT_EQ(DrawFontString(30, 18, "ij", PackScreenColor(250, 200, 40), font, navy, 0), 0);
  ASSERT_EQ(DrawFontString(44, 0, "Ab", white, font, navy, 1), 0);
  ASSERT_EQ(PresentScreen(), 0);
}

struct StyleCase {
  int style;
  int tolerance;  // per 8-bit channel
};

TEST_F(DeviceTextTest, TextureTextMatchesTheSoftwarePixels) {
  // Bits and outlines within the device's rounding of a tint; grey levels within one 4-bit alpha step
  // (the software path weights level n by n x 16 / 255, the texture by n / 15).
  const StyleCase cases[] = {{0, 1}, {FONT_STYLE_OUTLINE, 1}, {FONT_STYLE_GRAYSCALE, 16}};
  for (const StyleCase& c : cases) {
    SCOPED_TRACE(c.style);
    Frame software;
    Frame hardware;
    ASSERT_NO_FATAL_FAILURE(RunBoth(64, 48, 32, 32, [&] { DrawText(c.style); }, &software, &hardware));
    FrameDifference d = Compare(software, hardware, 32);
    EXPECT_LE(d.most, c.tolerance) << "at " << d.x << "," << d.y << ": " << std::hex << software.At(d.x, d.y)
                                   << " (software) vs " << hardware.At(d.x, d.y);
    int inked = 0;
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x) inked += software.At(x, y) != 0x1E3C5A ? 1 : 0;
    EXPECT_GT(inked, 100);
  }
}

TEST_F(DeviceTextTest, FontsKeepTheirHandlesAndDrawAgainAfterALostDevice) {
  ASSERT_NO_FATAL_FAILURE(Start(true, 64, 48, 32, 32));
  int font = CreateFontToHandle(nullptr, 16, -1, FONT_STYLE_OUTLINE, -1, -1, 0, -1, -1);
  ASSERT_GE(font, 0);
  EXPECT_EQ(GetFontRecord(font)->uses_texture_cache, 1);
  SetFontCharSpacing(3, font);
  int log_font = g_ScreenLogState.font;
  auto draw = [&] {
    ASSERT_EQ(ClearDrawTarget(nullptr), 0);
    ASSERT_EQ(DrawFontString(2, 2, "Ab", PackScreenColor(255, 255, 255), font, 0, 0), 0);
    ASSERT_EQ(PresentScreen(), 0);
  };
  ASSERT_NO_FATAL_FAILURE(draw());
  Frame before = LastFrame();
  platform::LoseD3D9Devices();
  ASSERT_EQ(RecoverGraphicsDevice(), 0);
  ASSERT_EQ(g_GraphicsState.hardware_mode, 1);
  EXPECT_EQ(IsFontHandleValid(font), 1);
  EXPECT_EQ(IsFontHandleValid(FetchDefaultFont()), 1);
  EXPECT_EQ(g_ScreenLogState.font, log_font);
  EXPECT_EQ(IsFontHandleValid(log_font), 1);
  EXPECT_EQ(GetFontRecord(font)->char_spacing, 3);
  EXPECT_EQ(GetFontRecord(font)->table['A'].cached, 0);  // the cache starts empty
  ASSERT_NO_FATAL_FAILURE(draw());
  EXPECT_EQ(Compare(before, LastFrame(), 32).most, 0);
}

}  // namespace
}  // namespace tervalo::testing
