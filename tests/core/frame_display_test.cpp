// frame_display_test.cpp -- the engine on a real X display (run under xvfb-run): a 512 x 384 window, frames,
// a close from the window system, a clean end. Skipped where no DISPLAY is set.
#include <SDL.h>

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>

#include "engine/core/main_window.h"
#include "engine/core/tracked_memory.h"
#include "engine_fixture.h"
#include "platform/kernel/clock.h"
#include "platform/window/window.h"

using namespace tervalo;
namespace pf = tervalo::platform;

namespace {

class DisplayTest : public EngineTest {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || display[0] == '\0') GTEST_SKIP() << "no X display (run under xvfb-run)";
    EngineTest::SetUp();
    // The ordinary tests choose the offscreen driver and the headless backend; this one wants X.
    setenv("SDL_VIDEODRIVER", "x11", 1);
    pf::SetBackend(pf::Backend::Sdl);
  }
  void TearDown() override {
    if (IsSkipped()) return;
    EngineTest::TearDown();
    pf::SetBackend(pf::Backend::Headless);
  }
};

extern "C" char** environ;

// Runs this test program again as a second instance; its exit code is 0 when its start-up was refused.
int RunSecondInstance() {
  char filter[] = "--gtest_filter=DisplayTest.SecondInstanceIsRefused";
  char program[] = "/proc/self/exe";
  char* argv[] = {program, filter, nullptr};
  setenv("TERVALO_SECOND_INSTANCE", "1", 1);
  pid_t child = 0;
  int spawned = posix_spawn(&child, program, nullptr, nullptr, argv, environ);
  unsetenv("TERVALO_SECOND_INSTANCE");
  if (spawned != 0) return -1;
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Only meaningful as the child of the test below.
TEST_F(DisplayTest, SecondInstanceIsRefused) {
  if (std::getenv("TERVALO_SECOND_INSTANCE") == nullptr) GTEST_SKIP() << "runs as a second process only";
  SetMainWindowTitle("Tervalo display test");
  EXPECT_EQ(StartUpEngine(), -1);
  EXPECT_TRUE(LogHas("二重起動されています、ソフトを終了します"));
  EXPECT_EQ(IsQuitRequested(), 1);
}

TEST_F(DisplayTest, WindowRunsFramesClosesFromTheWindowSystemAndEndsCleanly) {
  SetMainWindowTitle("Tervalo display test");
  int blocks = GetTrackedMemoryBlockCount();
  ASSERT_EQ(StartUpEngine(), 0);
  pf::HWND window = GetMainHwnd();
  ASSERT_NE(window, nullptr);
  auto* native = static_cast<SDL_Window*>(pf::GetNativeWindow(window));
  ASSERT_NE(native, nullptr);
  int width = 0, height = 0;
  SDL_GetWindowSize(native, &width, &height);
  EXPECT_EQ(width, 512);
  EXPECT_EQ(height, 384);
  EXPECT_EQ((SDL_GetWindowFlags(native) & SDL_WINDOW_SHOWN) != 0, true);

  // A second instance of the program, in another process, is refused by the class's lock file.
  EXPECT_EQ(RunSecondInstance(), 0);

  for (int frame = 0; frame < 30; ++frame) {
    ASSERT_EQ(ProcessFrameEvents(), 0) << "frame " << frame;
    pf::Sleep(16);
  }

  // The window system asks the window to close.
  SDL_Event close{};
  close.type = SDL_WINDOWEVENT;
  close.window.event = SDL_WINDOWEVENT_CLOSE;
  close.window.windowID = SDL_GetWindowID(native);
  ASSERT_EQ(SDL_PushEvent(&close), 1);
  int result = 0;
  for (int frame = 0; frame < 100 && result == 0; ++frame) result = ProcessFrameEvents();
  EXPECT_EQ(result, -1);
  EXPECT_EQ(Run().destroyed, 1);

  EXPECT_EQ(ShutDownEngine(), 0);
  EXPECT_EQ(GetMainHwnd(), nullptr);
  EXPECT_EQ(GetTrackedMemoryBlockCount(), blocks);
  std::string log = ReadLog();
  EXPECT_NE(log.find("システムの情報を出力します"), std::string::npos);
  EXPECT_NE(log.find("ウインドウの作成に成功しました"), std::string::npos);
  EXPECT_NE(log.find("ウインドウを閉じようとしています"), std::string::npos);
  size_t dump = log.find("Alloc memory dump");
  ASSERT_NE(dump, std::string::npos);
  EXPECT_NE(log.find("Alloc num:0", dump), std::string::npos);

  // The class's lock is released with the window: the program could start again.
  EXPECT_EQ(pf::FindWindowA(g_SystemState.class_name), nullptr);
  ASSERT_EQ(StartUpEngine(), 0);
  EXPECT_EQ(ProcessFrameEvents(), 0);
}

}  // namespace
