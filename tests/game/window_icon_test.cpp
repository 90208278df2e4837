// window_icon_test.cpp -- the game's window icon: the resource table linked into the program holds the
// icon drawn for it, the icon lookup finds it by id (0 and unknown ids give none), the main window's class
// carries it, and under an X display the window's _NET_WM_ICON property holds exactly its pixels.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/source_folder.h"
#include "engine/core/system_state.h"
#include "engine/tervalo.h"
#include "platform/backend.h"
#include "platform/resource/resources.h"
#include "platform/window/window.h"
#include "scratch_folder.h"
// Last: Xlib's macros clash with GoogleTest's names.
#include "tests/support/x11_capture.h"

namespace {

namespace pf = tervalo::platform;

std::string SourceDir() { return test_support::SourceFolder(); }

// The icon's source picture as ARGB, read with libpng; magenta (the pictures' transparent colour) is clear.
std::vector<uint32_t> ReadIconPicture(int* width, int* height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  std::string path = SourceDir() + "/data/images/icon.png";
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return {};
  image.format = PNG_FORMAT_BGRA;
  std::vector<uint32_t> pixels(PNG_IMAGE_SIZE(image) / 4);
  if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) return {};
  for (uint32_t& p : pixels) {
    if ((p & 0xFFFFFF) == 0xFF00FF) p = 0;
  }
  *width = static_cast<int>(image.width);
  *height = static_cast<int>(image.height);
  return pixels;
}

TEST(IconResourceTest, TheProgramsTableHoldsTheGamesIcon) {
  int width = 0, height = 0;
  std::vector<uint32_t> expected = ReadIconPicture(&width, &height);
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(width, 32);
  EXPECT_EQ(height, 32);
  pf::HICON icon = pf::LoadIconA(pf::GetModuleHandleA(nullptr), 102);
  ASSERT_NE(icon, nullptr);
  ASSERT_EQ(icon->width, width);
  ASSERT_EQ(icon->height, height);
  EXPECT_EQ(std::vector<uint32_t>(icon->pixels, icon->pixels + width * height), expected);
  // Some of it is clear and some opaque: the art's outline, not a square.
  EXPECT_EQ(icon->pixels[0] >> 24, 0u);
  EXPECT_EQ(icon->pixels[16 * 32 + 16] >> 24, 0xFFu);

  struct Case {
    int id;
    const char* why;
  };
  const Case none[] = {{0, "no id"}, {101, "not in the table"}, {pf::IDI_APPLICATION, "the system's own icon"}};
  for (const Case& c : none) {
    EXPECT_EQ(pf::LoadIconA(pf::GetModuleHandleA(nullptr), c.id), nullptr) << c.why;
    EXPECT_EQ(pf::LoadIconA(nullptr, c.id), nullptr) << c.why;
  }
}

class MainWindowIconTest : public ScratchFolderTest {
 protected:
  void SetUp() override {
    ScratchFolderTest::SetUp();
    ASSERT_EQ(chdir(root_.c_str()), 0);
    tervalo::RequestScreenMode(64, 48, 16, 60);
    tervalo::ChangeWindowMode(1);
  }
  void TearDown() override {
    tervalo::ShutDownEngine();
    tervalo::SetMainWindowIcon(0);
    pf::SetBackend(pf::Backend::Headless);
    ScratchFolderTest::TearDown();
  }
  static pf::HICON ClassIcon() {
    return reinterpret_cast<pf::HICON>(pf::GetClassLongA(tervalo::GetMainHwnd(), pf::GCL_HICON));
  }
};

// The id set before start-up gives the window its icon; a later id changes the live window; 0 takes it away.
TEST_F(MainWindowIconTest, TheIdSetBeforeAndAfterStartUpReachesTheWindow) {
  pf::SetBackend(pf::Backend::Headless);
  tervalo::SetMainWindowIcon(102);
  tervalo::SetMainWindowTitle(("Icon test " + std::to_string(getpid())).c_str());
  ASSERT_EQ(tervalo::StartUpEngine(), 0);
  pf::HICON icon = pf::LoadIconA(pf::GetModuleHandleA(nullptr), 102);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(ClassIcon(), icon);
  tervalo::SetMainWindowIcon(0);
  EXPECT_EQ(ClassIcon(), nullptr);
  EXPECT_EQ(tervalo::g_SystemState.icon_id, 0);
  tervalo::SetMainWindowIcon(102 + 0x10000);  // the id's low 16 bits name the resource
  EXPECT_EQ(ClassIcon(), icon);
}

using WindowIconTest = MainWindowIconTest;

// What the window system shows: the window's _NET_WM_ICON holds width, height and the icon's ARGB pixels.
TEST_F(WindowIconTest, TheXWindowCarriesTheIconPicture) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  tervalo::testing::X11 x11;
  ASSERT_TRUE(x11.Load());
  setenv("SDL_VIDEODRIVER", "x11", 1);
  pf::SetBackend(pf::Backend::Sdl);
  tervalo::SetMainWindowIcon(102);
  tervalo::SetMainWindowTitle(("Icon window " + std::to_string(getpid())).c_str());
  ASSERT_EQ(tervalo::StartUpEngine(), 0);
  tervalo::ProcessFrameEvents();
  Window window = tervalo::testing::XWindowOf(static_cast<SDL_Window*>(pf::GetNativeWindow(tervalo::GetMainHwnd())));
  ASSERT_NE(window, 0u);

  Display* display = x11.OpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  Atom net_wm_icon = x11.InternAtom(display, "_NET_WM_ICON", 0);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  ASSERT_EQ(x11.GetWindowProperty(display, window, net_wm_icon, 0, 1 << 20, 0, AnyPropertyType, &type,
                                  &format, &count, &after, &data),
            Success);
  std::vector<unsigned long> property;
  if (data != nullptr) {
    // Format-32 items come as longs, whatever a long's size.
    auto* items = reinterpret_cast<unsigned long*>(data);
    property.assign(items, items + count);
    x11.Free(data);
  }
  x11.CloseDisplay(display);

  int width = 0, height = 0;
  std::vector<uint32_t> expected = ReadIconPicture(&width, &height);
  ASSERT_EQ(format, 32);
  ASSERT_EQ(property.size(), 2u + static_cast<size_t>(width) * height);
  EXPECT_EQ(property[0], static_cast<unsigned long>(width));
  EXPECT_EQ(property[1], static_cast<unsigned long>(height));
  int mismatches = 0;
  for (size_t i = 0; i < expected.size(); ++i) {
    if ((property[2 + i] & 0xFFFFFFFFu) != expected[i] && ++mismatches < 5) {
      ADD_FAILURE() << "pixel " << i % width << "," << i / width << " is " << std::hex << property[2 + i];
    }
  }
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
