// layered_window_test.cpp -- presenting into a layered window headless: the 32-bit picture with the transparent
// colour as holes, from 16-bit, 32-bit and other images, its section kept while the size stays, one pacing wait.
#include "engine/graphics/layered_image.h"
#include "platform/gdi/layered_window.h"
#include "tests/graphics/graphics_fixture.h"

namespace tervalo::testing {
namespace {

class LayeredTest : public GraphicsTest {
 protected:
  void SetUp() override {
    g_SystemState.settings.layered = 1;
    GraphicsTest::SetUp();
    g_DrawState.transparent_color = 0xFF00FF;
  }
  void TearDown() override {
    GraphicsTest::TearDown();
    g_SystemState.settings.layered = 0;
  }
  static uint32_t Shown(int x, int y) {
    platform::WindowPicture p = platform::GetLayeredPicture();
    int frame = p.height - kScreenHeight;
    return p.pixels[(y + frame) * p.width + x];
  }
  template <typename Pixel>
  static void Put(int x, int y, Pixel value) {
    MEMIMG* screen = g_GraphicsState.software_screen;
    *reinterpret_cast<Pixel*>(screen->pixels + y * screen->body->pitch + x * static_cast<int>(sizeof(Pixel))) = value;
  }
};

TEST_F(LayeredTest, SixteenBitPixelsWidenAndTheKeyIsAHole) {
  struct Case {
    uint16_t in;
    uint32_t out;
  } cases[] = {{0xF800, 0xFFF80000}, {0xF81F, 0}, {0x07E0, 0xFF00FC00}, {0x001F, 0xFF0000F8},
               {0xFFFF, 0xFFF8FCF8}, {0x0000, 0xFF000000}, {0xF81E, 0xFFF800F0}};
  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) Put<uint16_t>(i, 0, cases[i].in);
  int gdi_presents = platform::GetPresentCount();
  int updates = platform::GetLayeredUpdateCount();
  ASSERT_EQ(PresentScreen(), 0);
  EXPECT_EQ(platform::GetLayeredUpdateCount(), updates + 1);
  EXPECT_EQ(platform::GetPresentCount(), gdi_presents);  // nothing painted into the window
  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) EXPECT_EQ(Shown(i, 0), cases[i].out) << i;
  platform::WindowPicture p = platform::GetLayeredPicture();
  EXPECT_EQ(p.width, kScreenWidth);
  for (int y = 0; y < p.height - kScreenHeight; ++y)
    for (int x = 0; x < p.width; ++x) ASSERT_EQ(p.pixels[y * p.width + x], 0u);  // the frame's rows are holes
}

TEST_F(LayeredTest, ThirtyTwoBitPixelsKeepTheirColourAndTheKeyIsAHole) {
  ASSERT_NO_FATAL_FAILURE(Start(kScreenWidth, kScreenHeight, 32));
  g_DrawState.transparent_color = 0xFF00FF;
  struct Case {
    uint32_t in, out;
  } cases[] = {{0x00FF00FF, 0}, {0xFFFF00FF, 0}, {0x00123456, 0xFF123456}, {0x00FF00FE, 0xFFFF00FE}};
  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) Put<uint32_t>(i, 3, cases[i].in);
  ASSERT_EQ(PresentScreen(), 0);
  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) EXPECT_EQ(Shown(i, 3), cases[i].out) << i;
}

TEST_F(LayeredTest, OtherFormatsGoThroughTheConverter) {
  GraphImage image{};
  MakeRgb24ColorLayout(&image.layout);
  uint8_t pixels[3 * 3] = {0xFF, 0x00, 0xFF, 0x56, 0x34, 0x12, 0x00, 0x00, 0x00};  // blue, green, red in memory
  image.width = 3;
  image.height = 1;
  image.pitch = 9;
  image.pixels = pixels;
  UpdateLayeredWindowImage(&image);
  platform::WindowPicture p = platform::GetLayeredPicture();
  int frame = p.height - 1;
  EXPECT_EQ(p.pixels[frame * p.width + 0], 0u);
  EXPECT_EQ(p.pixels[frame * p.width + 1], 0xFF123456u);
  EXPECT_EQ(p.pixels[frame * p.width + 2], 0xFF000000u);
  DeleteLayeredWindowImage();
}

TEST_F(LayeredTest, TheSectionIsKeptWhileTheSizeStays) {
  ASSERT_EQ(PresentScreen(), 0);
  platform::HBITMAP first = g_LayeredWindowState.dib;
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(PresentScreen(), 0);
  EXPECT_EQ(g_LayeredWindowState.dib, first);
  ASSERT_NO_FATAL_FAILURE(Start(kScreenWidth * 2, kScreenHeight, 16));
  ASSERT_EQ(PresentScreen(), 0);
  EXPECT_EQ(g_LayeredWindowState.dib_width, kScreenWidth * 2);
  EXPECT_EQ(platform::GetLayeredPicture().width, kScreenWidth * 2);
}

TEST_F(LayeredTest, ALayeredPresentWaitsForThePacingOnce) {
  // On the virtual clock a paced present takes one pacing period (ten take about 167 ms), layered or not.
  auto ten_presents = [] {
    int start = GetTickMilliseconds(0);
    for (int i = 0; i < 10; ++i) PresentScreen();
    return GetTickMilliseconds(0) - start;
  };
  PresentScreen();
  int layered = ten_presents();
  g_SystemState.settings.layered = 0;
  PresentScreen();
  int plain = ten_presents();
  // Equal but for the millisecond the pacing's phase may round into (two waits would double it).
  EXPECT_NEAR(layered, plain, 1);
  EXPECT_GT(plain, 100);
}

}  // namespace
}  // namespace tervalo::testing
