// screen_images_test.cpp -- images shaped like the screen take the screen's format as graphics knows it, also
// after the depth changes while the engine runs and before graphics have ever started.
#include "engine/graphics/graphics_system.h"
#include "engine/graphics/screen_info.h"
#include "engine/image/memimg.h"
#include "tests/graphics/both_paths.h"

namespace tervalo::testing {
namespace {

using ScreenImagesTest = BothPathsTest;

// The format an image made with "the screen's format" gets now.
int ScreenFormatNow() {
  MEMIMG view{};
  if (CreateScreenMemImg(&view, 4, 4, -1) != 0) return -1;
  int format = view.body->format;
  ReleaseMemImg(&view);
  return format;
}

TEST_F(ScreenImagesTest, ImagesShapedLikeTheScreenFollowItsDepth) {
  struct Case {
    int bits;
    int format;
  };
  for (const Case& c : {Case{16, MEMIMG_FORMAT_RGB565}, Case{32, MEMIMG_FORMAT_XRGB8888}}) {
    SCOPED_TRACE(c.bits);
    ASSERT_NO_FATAL_FAILURE(Start(false, 64, 48, c.bits, 32));
    EXPECT_EQ(g_GraphicsState.software_screen->body->format, c.format);
    EXPECT_EQ(g_GraphicsState.text_work_image->body->format, c.format);
    EXPECT_EQ(g_GraphicsState.gray_text_work_image->body->format, c.format);
    EXPECT_EQ(ScreenFormatNow(), c.format);
  }
  // From 32 bits to 16 while running.
  ASSERT_EQ(RequestScreenMode(64, 48, 16, 60), 0);
  EXPECT_EQ(g_GraphicsState.software_screen->body->format, MEMIMG_FORMAT_RGB565);
  EXPECT_EQ(ScreenFormatNow(), MEMIMG_FORMAT_RGB565);
}

// Before graphics have ever started (no depth handed down yet), the depth the game asks for is the one they take.
TEST_F(ScreenImagesTest, BeforeTheStartTheyFollowTheDepthAskedFor) {
  SetScreenColorBitsSource(nullptr);
  struct Case {
    int bits;
    int format;
  };
  const Case cases[] = {{32, MEMIMG_FORMAT_XRGB8888}, {16, MEMIMG_FORMAT_RGB565}, {32, MEMIMG_FORMAT_XRGB8888}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    ASSERT_EQ(RequestScreenMode(512, 384, c.bits, 60), 0);
    EXPECT_EQ(GetScreenColorBits(), c.bits);
    EXPECT_EQ(ScreenFormatNow(), c.format);
  }
}

}  // namespace
}  // namespace tervalo::testing
