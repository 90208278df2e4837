// frame_threads_test.cpp -- another thread waiting in the per-frame pass (a sound played in wait mode, or the pass
// itself in a loop) never makes the game's own frame look nested: what a step held, a close or a screen-mode
// switch, is still made by the game's next frame. Each case on both paths.
#include <gtest/gtest.h>

#include <time.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "engine/core/frame_events.h"
#include "engine/sound/sound.h"
#include "support/audio_codecs.h"
#include "tests/graphics/nested_messages.h"

namespace tervalo::testing {
namespace {

namespace pf = platform;

// A thread of the game's that pumps on its own until stopped.
class SecondPumper {
 public:
  enum class Kind { WaitModeSound, InnerPassLoop };

  explicit SecondPumper(Kind kind) : kind_(kind) {
    if (kind_ == Kind::WaitModeSound) {
      // Twenty seconds: it outlasts the test on any output; were it to end, the thread plays it again.
      std::vector<uint8_t> silence(8000 * 20, 0x80);
      std::vector<uint8_t> wave = audio_fixtures::MakeWave(audio_fixtures::PcmFormatBody(1, 8000, 8), silence);
      sound_ = LoadSoundHandleFromImage(wave.data(), static_cast<int>(wave.size()), 1, -1);
    }
    thread_ = std::thread([this] { Pump(); });
  }
  ~SecondPumper() { Stop(); }

  bool Ready() const { return kind_ != Kind::WaitModeSound || sound_ != -1; }

  void Stop() {
    if (!thread_.joinable()) return;
    stop_.store(true);
    if (sound_ != -1) StopSoundHandle(sound_);
    thread_.join();
  }

 private:
  void Pump() {
    while (!stop_.load()) {
      if (kind_ == Kind::InnerPassLoop) {
        ProcessFrameEventsInner();
      } else if (sound_ == -1 || PlaySoundHandle(sound_, PLAY_MODE_WAIT, 1) != 0) {
        return;
      }
    }
  }

  Kind kind_;
  int sound_ = -1;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

struct PumperCase {
  const char* name;
  SecondPumper::Kind kind;
};
const PumperCase kPumpers[] = {
    {"a sound played in wait mode", SecondPumper::Kind::WaitModeSound},
    {"the inner pass in a loop", SecondPumper::Kind::InnerPassLoop},
};

constexpr pf::UINT kProbe = 0x0400;  // a private message nothing handles
int g_probes = 0;
void CountProbes(pf::HWND, pf::UINT message, pf::WPARAM, pf::LPARAM) { g_probes += message == kProbe ? 1 : 0; }

// The held steps below restart input and close the window under the other thread's pass, which reads the input
// state and the window's flags unlocked, as the per-frame steps do on any thread: the thread checker leaves them.
#if defined(__SANITIZE_THREAD__)
constexpr bool kUnderThreadChecker = true;
#else
constexpr bool kUnderThreadChecker = false;
#endif

class FrameThreadsTest : public NestedMessagesFixture {
 protected:
  void TearDown() override {
    g_SystemState.settings.message_hook = nullptr;
    pumper_.reset();
    NestedMessagesFixture::TearDown();
  }

  // Full screen and another thread pumping from now on; the game's frames for 0.3 s of real time (the headless
  // clock is the tests' own) meanwhile, each handling the message posted to it.
  void StartWhileAnotherThreadPumps(SecondPumper::Kind kind) {
    ASSERT_NO_FATAL_FAILURE(StartIn(0));
    for (int i = 0; i < 10 && pf::CountQueuedMessages() > 0; ++i) ProcessFrameEvents();  // what the start queued
    pumper_ = std::make_unique<SecondPumper>(kind);
    ASSERT_TRUE(pumper_->Ready());
    g_probes = 0;
    g_SystemState.settings.message_hook = CountProbes;
    const int64_t until = MonotonicNanoseconds() + 300000000;
    for (int frames = 1; MonotonicNanoseconds() < until; ++frames) {
      pf::PostMessageA(GetMainHwnd(), kProbe, 0, 0);
      ASSERT_EQ(ProcessFrameEvents(), 0);
      ASSERT_EQ(g_probes, frames) << "a frame left its message for later";
    }
    g_SystemState.settings.message_hook = nullptr;
  }

  // For each kind of other thread: the start and frames above, then `check` while that thread still pumps; then the
  // thread stops, and the engine ends and leaves nothing behind.
  void WithEachOtherThreadPumping(const std::function<void()>& check) {
    for (const PumperCase& c : kPumpers) {
      SCOPED_TRACE(c.name);
      ASSERT_NO_FATAL_FAILURE(StartWhileAnotherThreadPumps(c.kind));
      check();
      Run().activation_callback = nullptr;
      pumper_.reset();
      ASSERT_NO_FATAL_FAILURE(EndAndExpectNothingLeftOrRestarted());
    }
  }

  static int64_t MonotonicNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
  }

  std::unique_ptr<SecondPumper> pumper_;
};

TEST_P(FrameThreadsTest, TheGamesFramesHandleTheirMessagesWhileAnotherThreadPumps) {
  WithEachOtherThreadPumping([] {});
}

// A close handled inside a recovery is held for the game's next frame, which closes the window and reports the quit.
TEST_P(FrameThreadsTest, ACloseHeldInsideARecoveryIsMadeByTheNextFrame) {
  if (kUnderThreadChecker) GTEST_SKIP() << "the recovery rewrites what the other thread's pass reads unlocked";
  WithEachOtherThreadPumping([] {
    Post({kActive, kClose});
    EXPECT_EQ(ProcessFrameEvents(), -1);
    EXPECT_EQ(pf::IsWindow(GetMainHwnd()), 0) << "the held close was never made";
  });
}

// A switch asked for inside a recovery is held; a later frame of the game's makes it.
TEST_P(FrameThreadsTest, ASwitchHeldInsideARecoveryIsMadeByALaterFrame) {
  if (kUnderThreadChecker) GTEST_SKIP() << "the recovery rewrites what the other thread's pass reads unlocked";
  WithEachOtherThreadPumping([this] {
    g_vga_requests = 0;
    g_vga_result = -2;
    ASSERT_NO_FATAL_FAILURE(QueueASwitchAskedInsideARecovery(AskForVgaWhenInactive));
    EXPECT_EQ(ProcessFrameEvents(), 0);
    EXPECT_EQ(ProcessFrameEvents(), 0);
    Run().activation_callback = nullptr;
    EXPECT_EQ(g_vga_requests, 1);
    EXPECT_EQ(g_vga_result, 0) << "a request made inside a step is kept";
    ExpectMode(640, 480, 16);
    ExpectDrawsAndPresents();
  });
}

INSTANTIATE_TEST_SUITE_P(BothPaths, FrameThreadsTest, ::testing::Bool(), PathName);

}  // namespace
}  // namespace tervalo::testing
