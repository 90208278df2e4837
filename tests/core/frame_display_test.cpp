// frame_display_test.cpp -- the engine on a real X display (run under xvfb-run): a 512 x 384 window, frames,
// a close from the window system, a clean end. Skipped where no DISPLAY is set.
#include <SDL.h>

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/main_window.h"
#include "engine/core/tracked_memory.h"
#include "engine/core/window_helpers.h"
#include "engine_fixture.h"
#include "platform/kernel/clock.h"
#include "platform/window/window.h"

using namespace tervalo;
namespace pf = tervalo::platform;

// SDL's X video start leaves a D-Bus block allocated for the process's life; it is not the engine's.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

// The engine on the SDL backend with the given video driver.
class SdlWindowTest : public EngineTest {
 protected:
  void StartOn(const char* driver) {
    EngineTest::SetUp();
    setenv("SDL_VIDEODRIVER", driver, 1);
    pf::SetBackend(pf::Backend::Sdl);
    // Other X clients of a shared Xvfb may take the focus, and without a window manager it does not come
    // back; an inactive engine waits until it comes back, so these runs keep going while inactive.
    g_SystemState.settings.run_always = 1;
  }
  void TearDown() override {
    if (IsSkipped()) return;
    EngineTest::TearDown();
    pf::SetBackend(pf::Backend::Headless);
  }
  void RunFramesThenCloseFromTheWindowSystem();
};

// A real X display (xvfb-run); the ordinary tests choose the offscreen driver and the headless backend.
class DisplayTest : public SdlWindowTest {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || display[0] == '\0') GTEST_SKIP() << "no X display (run under xvfb-run)";
    StartOn("x11");
  }
};

// SDL's offscreen driver: the SDL backend's window and events without any display.
class OffscreenWindowTest : public SdlWindowTest {
 protected:
  void SetUp() override { StartOn("offscreen"); }
};

extern "C" char** environ;

// Runs this test program again as a second instance; its exit code is 0 when its start-up was refused.
// Window titles (and so class names and lock files) unique to this process: other runs of these tests,
// in parallel or from other work trees, must not meet this one's lock.
std::string UniqueTitle(const char* what) { return std::string("Tervalo ") + what + " " + std::to_string(getpid()); }

int RunSecondInstance(const std::string& title) {
  char filter[] = "--gtest_filter=DisplayTest.SecondInstanceIsRefused";
  char program[] = "/proc/self/exe";
  char* argv[] = {program, filter, nullptr};
  setenv("TERVALO_SECOND_INSTANCE", title.c_str(), 1);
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
  const char* title = std::getenv("TERVALO_SECOND_INSTANCE");
  if (title == nullptr) GTEST_SKIP() << "runs as a second process only";
  SetMainWindowTitle(title);
  EXPECT_EQ(StartUpEngine(), -1);
  EXPECT_EQ(IsQuitRequested(), 1);
}

void SdlWindowTest::RunFramesThenCloseFromTheWindowSystem() {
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

TEST_F(DisplayTest, WindowRunsFramesClosesFromTheWindowSystemAndEndsCleanly) {
  SetMainWindowTitle(UniqueTitle("display").c_str());
  RunFramesThenCloseFromTheWindowSystem();
}

TEST_F(DisplayTest, ASecondInstanceInAnotherProcessIsRefused) {
  std::string title = UniqueTitle("second instance");
  SetMainWindowTitle(title.c_str());
  ASSERT_EQ(StartUpEngine(), 0);
  ProcessFrameEvents();
  std::string log_before = ReadLog();
  // The child's start-up finds this one's lock file for the class, before it touches this one's log.
  EXPECT_EQ(RunSecondInstance(title), 0);
  EXPECT_EQ(ReadLog(), log_before);
}

TEST_F(OffscreenWindowTest, WindowRunsFramesClosesFromTheWindowSystemAndEndsCleanly) {
  SetMainWindowTitle(UniqueTitle("offscreen").c_str());
  RunFramesThenCloseFromTheWindowSystem();
}

TEST_F(OffscreenWindowTest, TitleAndClipboardCrossIntoUtf8) {
  std::string title = "タンブルウィック " + std::to_string(getpid());
  SetMainWindowTitle(title.c_str());
  ASSERT_EQ(StartUpEngine(), 0);
  auto* native = static_cast<SDL_Window*>(pf::GetNativeWindow(GetMainHwnd()));
  ASSERT_NE(native, nullptr);
  std::string utf8_title = reinterpret_cast<const char*>(u8"タンブルウィック ") + std::to_string(getpid());
  EXPECT_EQ(std::string(SDL_GetWindowTitle(native)), utf8_title);

  WriteClipboardText("表示");
  char* utf8 = SDL_GetClipboardText();
  EXPECT_STREQ(utf8, reinterpret_cast<const char*>(u8"表示"));
  SDL_free(utf8);
  SDL_SetClipboardText(reinterpret_cast<const char*>(u8"ソフト"));
  char buffer[16];
  ASSERT_EQ(ReadClipboardText(nullptr, 0), 7);
  EXPECT_EQ(ReadClipboardText(buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "ソフト");
}

}  // namespace

namespace {

std::vector<std::pair<pf::UINT, pf::WPARAM>> g_messages;
void RecordMessage(pf::HWND, pf::UINT message, pf::WPARAM wParam, pf::LPARAM) {
  if (message == pf::WM_KEYDOWN || message == pf::WM_CHAR || message == pf::WM_SYSCHAR) g_messages.push_back({message, wParam});
}

TEST_F(OffscreenWindowTest, KeysTextAndDroppedFilesBecomeEngineMessages) {
  SetMainWindowTitle(UniqueTitle("keys").c_str());
  ASSERT_EQ(StartUpEngine(), 0);
  auto* native = static_cast<SDL_Window*>(pf::GetNativeWindow(GetMainHwnd()));
  ASSERT_NE(native, nullptr);
  Uint32 id = SDL_GetWindowID(native);
  ProcessFrameEvents();
  g_messages.clear();
  g_SystemState.settings.message_hook = RecordMessage;

  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.windowID = id;
  event.key.keysym.sym = SDLK_LEFT;
  SDL_PushEvent(&event);
  event.key.keysym.sym = SDLK_RETURN;
  event.key.keysym.mod = KMOD_LALT;
  SDL_PushEvent(&event);
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  text.text.windowID = id;
  std::strcpy(text.text.text, reinterpret_cast<const char*>(u8"あA"));
  SDL_PushEvent(&text);
  SDL_Event drop{};
  drop.type = SDL_DROPFILE;
  drop.drop.windowID = id;
  drop.drop.file = SDL_strdup(reinterpret_cast<const char*>(u8"/データ/ソフト.png"));
  SDL_PushEvent(&drop);
  for (int i = 0; i < 4; ++i) ProcessFrameEvents();
  g_SystemState.settings.message_hook = nullptr;

  const std::vector<std::pair<pf::UINT, pf::WPARAM>> expected = {
      {pf::WM_KEYDOWN, pf::VK_LEFT}, {pf::WM_SYSCHAR, 13}, {pf::WM_CHAR, 0x82}, {pf::WM_CHAR, 0xA0}, {pf::WM_CHAR, 'A'}};
  EXPECT_EQ(g_messages, expected);
  ASSERT_EQ(Run().dropped_file_count, 1);
  EXPECT_STREQ(Run().dropped_files[0], "/データ/ソフト.png");
}

}  // namespace
