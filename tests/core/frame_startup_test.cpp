// frame_startup_test.cpp -- start-up to shutdown on the headless window: window, log, failures and restarts.
#include <SDL.h>
#include <sys/wait.h>

#include <algorithm>
#include <vector>

#include "engine/core/main_window.h"
#include "engine/core/startup.h"
#include "engine/core/text.h"
#include "engine/core/tracked_memory.h"
#include "engine_fixture.h"
#include "platform/kernel/timer_period.h"
#include "platform/sdl/sdl_api.h"
#include "platform/window/window.h"
#include "platform/window/window_backend.h"

using namespace tervalo;
namespace pf = tervalo::platform;

namespace {
pf::LRESULT IdleProc(pf::HWND, pf::UINT, pf::WPARAM, pf::LPARAM) { return 0; }

// Asks for a full screen of the given size and starts up.
int StartUpFullScreen(int width, int height) {
  g_SystemState.window_mode = 0;
  g_GraphicsState.screen_width = width;
  g_GraphicsState.screen_height = height;
  return StartUpEngine();
}
}  // namespace

TEST_F(EngineTest, StartUpMakesACentredActiveWindowAndShutDownEndsCleanly) {
  int raises_before = pf::GetTimerPeriodRaiseCount();
  int blocks = GetTrackedMemoryBlockCount();
  ASSERT_EQ(StartUpEngine(), 0);
  pf::HWND window = GetMainHwnd();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(IsWindowActive(), 1);
  EXPECT_EQ(Run().initialised, 1);
  EXPECT_EQ(g_SystemState.starting, 0);
  EXPECT_EQ(pf::IsWindowVisible(window), 1);
  // 512 x 384 centred on the 1920 x 1080 desktop.
  EXPECT_EQ(WindowRect(window), (std::array<int, 4>{704, 348, 1216, 732}));
  EXPECT_EQ(Run().client_rect.left, 704);
  EXPECT_EQ(Run().client_rect.bottom, 732);
  EXPECT_EQ(ScreenSaverActive(), 0);
  EXPECT_EQ(g_CharSetIndex, CHARSET_SHIFTJIS);
  EXPECT_EQ(g_CharSetCodePage, 932);
  EXPECT_EQ(g_SystemState.info.os_version_code, 265);
  EXPECT_EQ(g_SystemState.api_lock.created, 1);

  ASSERT_EQ(ShutDownEngine(), 0);
  EXPECT_EQ(GetMainHwnd(), nullptr);
  EXPECT_EQ(pf::IsWindow(window), 0);
  EXPECT_EQ(Run().initialised, 0);
  EXPECT_EQ(Run().quit, 1);
  EXPECT_EQ(Run().destroyed, 1);
  EXPECT_EQ(Run().ending, 1);
  EXPECT_EQ(g_SystemState.com_initialised, 0);
  EXPECT_EQ(g_SystemState.api_lock.created, 0);
  EXPECT_EQ(ScreenSaverActive(), 1);
  EXPECT_EQ(pf::GetTimerPeriodRaiseCount(), raises_before);
  EXPECT_EQ(GetTrackedMemoryBlockCount(), blocks);
  // The class is gone with the window: it can be registered again.
  pf::WNDCLASSEXA again{0, IdleProc, DEFAULT_CLASS_NAME};
  EXPECT_EQ(pf::RegisterClassExA(&again), 1);
  pf::UnregisterClassA(DEFAULT_CLASS_NAME);
  // A second end returns at once.
  EXPECT_EQ(ShutDownEngine(), 0);
}

TEST_F(EngineTest, LogHoldsStartUpLinesSystemReportAndEmptyLeakList) {
  ASSERT_EQ(StartUpEngine(), 0);
  ASSERT_EQ(ShutDownEngine(), 0);
  std::string log = ReadLog();
  const char* expected_in_order[] = {
      "システムの情報を出力します\r\n",
      "\tTervalo Ver1.00\r\n",
      "ＯＳ  ",
      "ＣＰＵ動作速度：大体",
      "ＣＯＭの初期化... 成功しました\r\n",
      "メモリ総量:",
      "タイマーの精度を検査します\r\n",
      "ソフトの二重起動検査... 二重起動はされていませんでした\r\n",
      "ウインドウクラスを登録します... 登録に成功しました\r\n",
      "ウインドウモード起動用のウインドウを作成します\r\n",
      "ウインドウの作成に成功しました\r\n",
      "ＩＭＥを無効にしました\r\n",
      "ウインドウを閉じようとしています\r\n",
      "ウインドウが破棄されようとしています\r\n",
      "ソフトを終了する準備が整いました\r\n",
      "ＣＯＭを終了... 完了\r\n",
      "Alloc memory dump\r\n",
  };
  size_t at = 0;
  for (const char* text : expected_in_order) {
    size_t found = log.find(text, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << text;
    at = found;
  }
  // The dump lists no block: nothing but the totals follows its title.
  std::string tail = log.substr(log.find("Alloc memory dump"));
  EXPECT_NE(tail.find("Alloc num:0"), std::string::npos) << tail;
  // Every line starts with its time stamp.
  EXPECT_EQ(log.compare(0, 2, "0:"), 0);
}

TEST_F(EngineTest, SecondStartUpReturnsZeroAndChangesNothing) {
  ASSERT_EQ(StartUpEngine(), 0);
  pf::HWND window = GetMainHwnd();
  size_t log_size = ReadLog().size();
  EXPECT_EQ(StartUpEngine(), 0);
  EXPECT_EQ(GetMainHwnd(), window);
  EXPECT_EQ(ReadLog().size(), log_size);
}

TEST_F(EngineTest, WindowCloseSetsQuitFlagThenShutDownEnds) {
  ASSERT_EQ(StartUpEngine(), 0);
  EXPECT_EQ(ProcessFrameEvents(), 0);
  pf::PostMessageA(GetMainHwnd(), pf::WM_CLOSE, 0, 0);
  EXPECT_EQ(ProcessFrameEvents(), -1);
  EXPECT_EQ(IsQuitRequested(), 1);
  EXPECT_EQ(Run().destroyed, 1);
  EXPECT_EQ(ProcessFrameEvents(), -1);  // the flag stays
  EXPECT_EQ(ShutDownEngine(), 0);
  EXPECT_EQ(GetMainHwnd(), nullptr);
  EXPECT_TRUE(LogHas("Alloc memory dump"));
}

TEST_F(EngineTest, TitleGivesTheClassNameAndDefaultsFillBoth) {
  ASSERT_EQ(StartUpEngine(), 0);
  EXPECT_STREQ(g_SystemState.class_name, "K406152R");
  EXPECT_STREQ(g_SystemState.title, "Tervalo");
  ShutDownEngine();

  g_SystemState.class_name[0] = '\0';
  SetMainWindowTitle("タンブルウィック");
  ASSERT_EQ(StartUpEngine(), 0);
  EXPECT_STREQ(g_SystemState.class_name, "タンブルウィック");
  EXPECT_EQ(pf::FindWindowA("タンブルウィック"), GetMainHwnd());
}

TEST_F(EngineTest, SecondInstanceIsRefusedAndALaterStartUpWorks) {
  SetMainWindowTitle("Frame test");
  pf::WNDCLASSEXA other{0, IdleProc, "Frame test"};
  ASSERT_EQ(pf::RegisterClassExA(&other), 1);
  pf::HWND first = pf::CreateWindowExA(0, "Frame test", "first", 0, 0, 0, 10, 10);
  ASSERT_NE(first, nullptr);
  int raises_before = pf::GetTimerPeriodRaiseCount();

  EXPECT_EQ(StartUpEngine(), -1);
  EXPECT_TRUE(LogHas("二重起動されています、ソフトを終了します\r\n"));
  EXPECT_EQ(IsQuitRequested(), 1);
  EXPECT_EQ(GetMainHwnd(), nullptr);
  EXPECT_EQ(Run().initialised, 0);
  EXPECT_EQ(g_SystemState.starting, 0);
  EXPECT_EQ(g_SystemState.com_initialised, 0);
  EXPECT_TRUE(LogHas("Alloc memory dump"));
  EXPECT_EQ(pf::GetTimerPeriodRaiseCount(), raises_before);
  EXPECT_EQ(ScreenSaverActive(), 1);
  // The failed start-up left the API lock in place; the public end does nothing now.
  EXPECT_EQ(g_SystemState.api_lock.created, 1);
  EXPECT_EQ(ShutDownEngine(), 0);

  pf::DestroyWindow(first);
  pf::UnregisterClassA("Frame test");
  ASSERT_EQ(StartUpEngine(), 0);
  EXPECT_EQ(IsQuitRequested(), 0);
  EXPECT_NE(GetMainHwnd(), nullptr);
}

// A second instance started in the running one's folder is refused before it touches anything there: the
// running instance's log stays byte for byte as it was, and the person starting it reads why on stderr.
TEST_F(EngineTest, SecondInstanceOfAnotherProcessLeavesTheRunningLogAlone) {
  std::string title = "Tervalo running " + std::to_string(getpid());
  int ready[2];
  int release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  pid_t running = fork();
  ASSERT_GE(running, 0);
  if (running == 0) {
    // The running instance: holds the class's instance lock until told to end.
    char byte = pf::SdlWindowBackend().claim_instance(title.c_str()) ? 1 : 0;
    (void)!write(ready[1], &byte, 1);
    (void)!read(release[0], &byte, 1);
    _exit(0);
  }
  char claimed = 0;
  ASSERT_EQ(read(ready[0], &claimed, 1), 1);
  ASSERT_EQ(claimed, 1);
  const std::string running_log = "0:the running instance's own lines\r\n";
  {
    std::ofstream out(folder_ + "/Log.txt", std::ios::binary);
    out << running_log;
  }
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  pf::SetBackend(pf::Backend::Sdl);
  SetMainWindowTitle(title.c_str());
  ::testing::internal::CaptureStderr();
  int result = StartUpEngine();
  std::string said = ::testing::internal::GetCapturedStderr();
  pf::SetBackend(pf::Backend::Headless);
  unsetenv("SDL_VIDEODRIVER");
  char end = 0;
  (void)!write(release[1], &end, 1);
  waitpid(running, nullptr, 0);
  for (int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);

  EXPECT_EQ(result, -1);
  EXPECT_EQ(IsQuitRequested(), 1);
  EXPECT_EQ(Run().initialised, 0);
  EXPECT_EQ(g_SystemState.starting, 0);
  EXPECT_EQ(ReadLog(), running_log);
  EXPECT_NE(said.find("already running"), std::string::npos) << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
}

// Keeps the named environment variables for a test and puts them back.
class SavedEnvironment {
 public:
  explicit SavedEnvironment(std::initializer_list<const char*> names) {
    for (const char* name : names) {
      const char* value = std::getenv(name);
      saved_.push_back({name, value != nullptr, value != nullptr ? value : ""});
    }
  }
  ~SavedEnvironment() {
    for (const Saved& s : saved_) {
      if (s.set) setenv(s.name, s.value.c_str(), 1);
      else unsetenv(s.name);
    }
  }

 private:
  struct Saved {
    const char* name;
    bool set;
    std::string value;
  };
  std::vector<Saved> saved_;
};

// With no display to show a window on, the real backend does not run invisibly: start-up fails and says so
// on stderr and in the log. Neither when no display is named nor when the one named cannot be opened.
TEST_F(EngineTest, NoDisplayRefusesStartUpWithOneLine) {
  const char* variables[] = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "TERVALO_PLATFORM", "XDG_RUNTIME_DIR"};
  SavedEnvironment saved({variables[0], variables[1], variables[2], variables[3], variables[4]});
  const char* displays[] = {nullptr, ":4095"};
  for (const char* display : displays) {
    SCOPED_TRACE(display != nullptr ? display : "no DISPLAY");
    // With a display named but unreachable SDL tries its console driver, which a machine with a graphics
    // card (and the rights to it) may well open: there is a display then.
    if (display != nullptr && access("/dev/dri/card0", F_OK) == 0) continue;
    for (const char* name : variables) unsetenv(name);
    if (display != nullptr) setenv("DISPLAY", display, 1);
    setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);  // a session's own folder, as a desktop login gives one
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    pf::SetBackend(pf::Backend::Sdl);
    SetMainWindowTitle(("Tervalo no display " + std::to_string(getpid())).c_str());
    ::testing::internal::CaptureStderr();
    int result = StartUpEngine();
    std::string said = ::testing::internal::GetCapturedStderr();
    bool video_left_running = SDL_WasInit(SDL_INIT_VIDEO) != 0;
    ShutDownEngine();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    pf::SetBackend(pf::Backend::Headless);

    EXPECT_EQ(result, -1);
    EXPECT_EQ(GetMainHwnd(), nullptr);
    EXPECT_FALSE(video_left_running);
    EXPECT_NE(said.find(": no display: "), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_TRUE(LogHas("no display: "));
  }
}

// A machine without SDL2, stood in for by a soname that does not exist.
class SdlAbsentEngineTest : public EngineTest {
 protected:
  static constexpr const char* kAbsentSdl = "libtervalo-absent-sdl.so.0";
  void SetUp() override {
    EngineTest::SetUp();
    pf::SetSdlSonameForTests(kAbsentSdl);
  }
  void TearDown() override {
    EngineTest::TearDown();
    pf::SetSdlSonameForTests(nullptr);
    pf::SetBackend(pf::Backend::Headless);
  }
};

// The real backend refuses start-up on the display step, with one line naming the missing library.
TEST_F(SdlAbsentEngineTest, RealBackendRefusesStartUpNamingTheLibrary) {
  pf::SetBackend(pf::Backend::Sdl);
  SetMainWindowTitle(("Tervalo without SDL " + std::to_string(getpid())).c_str());
  ::testing::internal::CaptureStderr();
  int result = StartUpEngine();
  std::string said = ::testing::internal::GetCapturedStderr();

  EXPECT_EQ(result, -1);
  EXPECT_EQ(GetMainHwnd(), nullptr);
  EXPECT_EQ(g_SystemState.starting, 0);
  EXPECT_NE(said.find(std::string(": no display: ") + kAbsentSdl + " could not be loaded: "), std::string::npos)
      << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_TRUE(LogHas((std::string("no display: ") + kAbsentSdl).c_str()));
}

// Tests and the bench start headless: window, input, sound, graphics and frames never ask for SDL.
TEST_F(SdlAbsentEngineTest, HeadlessStartUpNeverAsksForSdl) {
  ASSERT_EQ(StartUpEngine(), 0);
  for (int frame = 0; frame < 3; ++frame) ProcessFrameEvents();
  ASSERT_EQ(ShutDownEngine(), 0);
  EXPECT_FALSE(pf::SdlLoadTriedForTests());
}

TEST_F(EngineTest, FailedClassRegistrationUndoesItselfAndALaterStartUpWorks) {
  // A class of the same name registered by someone else makes the engine's registration fail.
  pf::WNDCLASSEXA taken{0, IdleProc, "K406152R"};
  ASSERT_EQ(pf::RegisterClassExA(&taken), 1);
  int raises_before = pf::GetTimerPeriodRaiseCount();
  EXPECT_EQ(StartUpEngine(), -1);
  EXPECT_TRUE(LogHas("ウインドウクラスの登録に失敗しました\r\n"));
  EXPECT_EQ(pf::GetTimerPeriodRaiseCount(), raises_before);
  EXPECT_EQ(ScreenSaverActive(), 1);
  EXPECT_EQ(Run().creating, 0);
  ASSERT_EQ(pf::UnregisterClassA("K406152R"), 1);
  EXPECT_EQ(StartUpEngine(), 0);
}

TEST_F(EngineTest, TwentyFourBitDesktopRefusesWindowModeOnly) {
  pf::SetHeadlessDesktop(1920, 1080, 24);
  EXPECT_EQ(StartUpEngine(), -1);
  EXPECT_TRUE(LogHas("Tervaloは２４ビットカラーモードに対応していません\r\n"));
  EXPECT_FALSE(LogHas("システムの情報を出力します"));
  EXPECT_EQ(GetMainHwnd(), nullptr);
  EXPECT_EQ(g_SystemState.starting, 0);

  // A requested 24-bit depth is refused in any mode.
  pf::SetHeadlessDesktop(1920, 1080, 32);
  g_GraphicsState.screen_color_bits = 24;
  EXPECT_EQ(StartUpEngine(), -1);
  g_GraphicsState.screen_color_bits = 16;
  EXPECT_EQ(StartUpEngine(), 0);
}

TEST_F(EngineTest, FullScreenAtAnOfferedSizeStaysFullScreen) {
  ASSERT_EQ(StartUpFullScreen(800, 600), 0);
  EXPECT_EQ(IsWindowMode(), 0);
  pf::HWND window = GetMainHwnd();
  EXPECT_EQ(WindowRect(window), (std::array<int, 4>{0, 0, 800, 600}));
  EXPECT_EQ(pf::IsWindowTopmost(window), 1);
  EXPECT_EQ(pf::GetWindowLongA(window, pf::GWL_STYLE), 0x80000000u);
  EXPECT_EQ(Run().cursor_wanted, 0);
  EXPECT_EQ(Run().cursor_shown, 0);
  EXPECT_TRUE(LogHas("フルスクリーンモード用のウインドウを作成します\r\n"));
}

TEST_F(EngineTest, FullScreenAtASizeNotOfferedFallsBackToAWindow) {
  ASSERT_EQ(StartUpFullScreen(1000, 700), 0);
  EXPECT_EQ(IsWindowMode(), 1);
  EXPECT_EQ(pf::IsWindowTopmost(GetMainHwnd()), 0);
}

TEST_F(EngineTest, ChangedCurrentDirectoryIsRestoredAtTheEnd) {
  ASSERT_EQ(StartUpEngine(), 0);
  ASSERT_EQ(chdir("/"), 0);
  ShutDownEngine();
  char now[4096];
  ASSERT_NE(getcwd(now, sizeof now), nullptr);
  EXPECT_EQ(std::string(now), folder_);
}

TEST_F(EngineTest, StartUpAfterAQuitAndAnEndRunsNormally) {
  ASSERT_EQ(StartUpEngine(), 0);
  pf::PostQuitMessage(0);
  EXPECT_EQ(ProcessFrameEvents(), -1);
  EXPECT_EQ(ShutDownEngine(), 0);
  EXPECT_EQ(pf::CountQueuedMessages(), 0);
  ASSERT_EQ(StartUpEngine(), 0);
  EXPECT_EQ(IsQuitRequested(), 0);
  EXPECT_EQ(Run().closing, 0);
  EXPECT_EQ(Run().destroyed, 0);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(ProcessFrameEvents(), 0);
}

TEST_F(EngineTest, FatalErrorEndsTheEngineLogsTheBoundedMessageAndExits) {
  ASSERT_EQ(StartUpEngine(), 0);
  std::string long_text(2000, 'x');
  // A fresh process for the dying part (other subsystems' threads do not survive a plain fork), in this folder.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  setenv("TERVALO_TEST_FOLDER", folder_.c_str(), 1);
  EXPECT_EXIT(ExitWithFatalErrorFormat("%s", long_text.c_str()), ::testing::ExitedWithCode(255), "");
  unsetenv("TERVALO_TEST_FOLDER");
  std::string log = ReadLog();
  // The message is cut to the 1024-byte buffer (1023 characters and the terminator), then the end ran.
  size_t at = log.find(std::string(1023, 'x') + "\r\n");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(log.find(std::string(1024, 'x')), std::string::npos);
  EXPECT_NE(log.find("ＣＯＭを終了... 完了\r\n", at), std::string::npos);
  EXPECT_NE(log.find("Alloc memory dump", at), std::string::npos);
}

TEST_F(EngineTest, FullScreen320x240RunsAs640x480WithEmulation) {
  ASSERT_EQ(StartUpFullScreen(320, 240), 0);
  EXPECT_EQ(IsWindowMode(), 0);
  EXPECT_EQ(g_GraphicsState.emulate_320x240, 1);
  EXPECT_EQ(g_GraphicsState.screen_width, 640);
  EXPECT_EQ(g_GraphicsState.screen_height, 480);
  ShutDownEngine();
  g_GraphicsState.emulate_320x240 = 0;

  // Not offered and software only: a window instead.
  g_GraphicsState.software_only = 1;
  ASSERT_EQ(StartUpFullScreen(320, 240), 0);
  EXPECT_EQ(IsWindowMode(), 1);
  EXPECT_EQ(g_GraphicsState.emulate_320x240, 0);
  g_GraphicsState.software_only = 0;
}
