// window_queue_test.cpp -- headless windows, classes and the message queue: order, sends, destruction, timers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/kernel/clock.h"
#include "platform/window/display.h"
#include "platform/window/drop_files.h"
#include "platform/window/window.h"
#include "tests/platform/headless_window_test.h"

using namespace tervalo::platform;

namespace {

// Every message the recording procedure has seen, in arrival order; SetUp clears it before opening
// the window, so each test starts with only the creation messages.
std::vector<UINT> g_received;

// Test window procedure: records the message number, then hands it to the default procedure so
// default handling, such as WM_CLOSE destroying the window, still happens.
LRESULT RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  g_received.push_back(message);
  return DefWindowProcA(window, message, wParam, lParam);
}

class WindowQueueTest : public tervalo::platform::testing::HeadlessWindowTest {
 protected:
  void SetUp() override {
    g_received.clear();
    // Opens the window at (10, 20), 300 x 200, under the class name "queue test", which later
    // tests look up with FindWindowA and try to register again.
    OpenWindow(RecordingProc, "queue test", 10, 20, 300, 200);
  }
};

TEST_F(WindowQueueTest, CreationSendsCreateAndKeepsThePlacement) {
  // Creation delivers exactly one message to the procedure, so nothing else arrives before the
  // test body runs.
  ASSERT_EQ(g_received.size(), 1u);
  EXPECT_EQ(g_received[0], WM_CREATE);
  RECT rect{};
  GetWindowRect(window_, &rect);
  EXPECT_EQ(rect.left, 10);
  // The bottom edge is top plus height: 20 + 200 = 220.
  EXPECT_EQ(rect.bottom, 220);
  GetClientRect(window_, &rect);
  EXPECT_EQ(rect.left, 0);
  // The client area spans the full 300 width, so the window has no border to subtract.
  EXPECT_EQ(rect.right, 300);
  POINT point{5, 6};
  ClientToScreen(window_, &point);
  // Client (5, 6) maps to the screen by adding the window origin: 5 + 10 = 15 and 6 + 20 = 26.
  EXPECT_EQ(point.x, 15);
  EXPECT_EQ(point.y, 26);
  EXPECT_EQ(FindWindowA("queue test"), window_);
  EXPECT_EQ(FindWindowA("no such class"), nullptr);
  // A new window stays hidden until ShowWindow.
  EXPECT_EQ(IsWindowVisible(window_), 0);
  ShowWindow(window_, SW_SHOW);
  EXPECT_EQ(IsWindowVisible(window_), 1);
}

TEST_F(WindowQueueTest, PostedMessagesComeBackInOrderAndDispatchToTheProcedure) {
  PostMessageA(window_, 0x400, 1, 2);
  // The quit message is queued between two window messages, so the checks below show it keeps its
  // posting position instead of jumping ahead.
  PostQuitMessage(3);
  PostMessageA(window_, 0x401, 0, 0);
  EXPECT_EQ(CountQueuedMessages(), 3);
  MSG message{};
  // PM_NOREMOVE reads the head without taking it, so the count stays at 3.
  ASSERT_EQ(PeekMessageA(&message, nullptr, PM_NOREMOVE), 1);
  EXPECT_EQ(CountQueuedMessages(), 3);
  ASSERT_EQ(PeekMessageA(&message, nullptr, PM_REMOVE), 1);
  EXPECT_EQ(message.message, 0x400u);
  EXPECT_EQ(message.wParam, 1u);
  EXPECT_EQ(message.lParam, 2);
  DispatchMessageA(&message);
  EXPECT_EQ(g_received.back(), 0x400u);
  ASSERT_EQ(PeekMessageA(&message, nullptr, PM_REMOVE), 1);
  EXPECT_EQ(message.message, WM_QUIT);
  // The quit message has no window, and its wParam is the exit code passed to PostQuitMessage.
  EXPECT_EQ(message.hwnd, nullptr);
  EXPECT_EQ(message.wParam, 3u);
  ASSERT_EQ(PeekMessageA(&message, nullptr, PM_REMOVE), 1);
  EXPECT_EQ(message.message, 0x401u);
  EXPECT_EQ(PeekMessageA(&message, nullptr, PM_REMOVE), 0);
}

TEST_F(WindowQueueTest, CloseByDefaultDestroysAndDropsTheWindowsMessages) {
  // This message is still queued when the window closes; the zero count below shows that
  // destruction discards it.
  PostMessageA(window_, 0x400, 0, 0);
  SendMessageA(window_, WM_CLOSE, 0, 0);
  EXPECT_EQ(IsWindow(window_), 0);
  EXPECT_EQ(g_received.back(), WM_DESTROY);
  EXPECT_EQ(CountQueuedMessages(), 0);
  // Once the window is gone, both posting and sending fail with 0.
  EXPECT_EQ(PostMessageA(window_, 0x400, 0, 0), 0);
  EXPECT_EQ(SendMessageA(window_, 0x400, 0, 0), 0);
  EXPECT_EQ(FindWindowA("queue test"), nullptr);
}

TEST_F(WindowQueueTest, ClassesRegisterOnceAndUnregisterOnlyWhenUnused) {
  WNDCLASSEXA same{0, RecordingProc, "queue test"};
  // A second registration under a class name already in use is refused with 0.
  EXPECT_EQ(RegisterClassExA(&same), 0);
  EXPECT_EQ(UnregisterClassA("queue test"), 0);  // its window still lives
  EXPECT_EQ(CreateWindowExA(0, "unknown class", "", 0, 0, 0, 1, 1), nullptr);
}

TEST_F(WindowQueueTest, TimersFireWhenDueOnlyOnceTheQueueIsEmpty) {
  // Static so the capture-less lambda below can still reach it and convert to a plain timer
  // procedure.
  static std::vector<uintptr_t> fired;
  fired.clear();
  auto record = [](HWND, UINT, uintptr_t id, uint32_t) { fired.push_back(id); };
  // Timer 1 is due every 10 units and timer 2 every 25, both measured on the virtual clock.
  SetTimer(window_, 1, 10, record);
  SetTimer(window_, 2, 25, record);
  MSG message{};
  // No time has passed, so no timer is due and the queue is empty.
  EXPECT_EQ(PeekMessageA(&message, nullptr, PM_REMOVE), 0);
  AdvanceVirtualClock(10);
  PostMessageA(window_, 0x400, 0, 0);
  ASSERT_EQ(PeekMessageA(&message, nullptr, PM_REMOVE), 1);
  EXPECT_EQ(message.message, 0x400u);  // a waiting message comes before the timer
  ASSERT_EQ(PeekMessageA(&message, nullptr, PM_REMOVE), 1);
  EXPECT_EQ(message.message, WM_TIMER);
  // Dispatching a WM_TIMER whose timer has a procedure calls that procedure, which records id 1.
  DispatchMessageA(&message);
  EXPECT_EQ(PeekMessageA(&message, nullptr, PM_REMOVE), 0);
  AdvanceVirtualClock(100);  // late: each timer fires once, not once per missed period
  while (PeekMessageA(&message, nullptr, PM_REMOVE) != 0) DispatchMessageA(&message);
  // The first 1 came at time 10; the drain at time 110 adds one 1 and one 2, with timer 1 first.
  EXPECT_EQ(fired, (std::vector<uintptr_t>{1, 1, 2}));
  EXPECT_EQ(KillTimer(window_, 1), 1);
  // KillTimer answers 1 for a live timer and 0 once it is gone.
  EXPECT_EQ(KillTimer(window_, 1), 0);
  AdvanceVirtualClock(100);
  while (PeekMessageA(&message, nullptr, PM_REMOVE) != 0) DispatchMessageA(&message);
  // With timer 1 killed, another 100 units produce only timer 2's single message.
  EXPECT_EQ(fired, (std::vector<uintptr_t>{1, 1, 2, 2}));
}

TEST_F(WindowQueueTest, TimerWithoutProcedureReachesTheWindowProcedure) {
  // With no timer procedure, dispatch sends the WM_TIMER to the window procedure.
  SetTimer(window_, 9, 5, nullptr);
  AdvanceVirtualClock(5);
  MSG message{};
  ASSERT_EQ(PeekMessageA(&message, nullptr, PM_REMOVE), 1);
  DispatchMessageA(&message);
  EXPECT_EQ(g_received.back(), WM_TIMER);
  DestroyWindow(window_);
  AdvanceVirtualClock(5);
  EXPECT_EQ(PeekMessageA(&message, nullptr, PM_REMOVE), 0);  // its timers went with it
}

TEST_F(WindowQueueTest, DisplayChangeIsAnnouncedToEveryWindow) {
  DEVMODEA mode{};
  ASSERT_EQ(EnumDisplaySettingsA(0, &mode), 1);
  EXPECT_EQ(mode.width, 640);
  // Mode index 1000 is past the list of modes, so the call answers 0.
  EXPECT_EQ(EnumDisplaySettingsA(1000, &mode), 0);
  DEVMODEA wanted{800, 600, 32, 60};
  // A successful change posts WM_DISPLAYCHANGE to the window, with the depth in wParam and the
  // width and height packed as the low and high words of lParam.
  EXPECT_EQ(ChangeDisplaySettingsA(&wanted), DISP_CHANGE_SUCCESSFUL);
  MSG message{};
  ASSERT_EQ(PeekMessageA(&message, nullptr, PM_REMOVE), 1);
  EXPECT_EQ(message.message, WM_DISPLAYCHANGE);
  EXPECT_EQ(message.wParam, 32u);
  EXPECT_EQ(LowWord(static_cast<uintptr_t>(message.lParam)), 800);
  EXPECT_EQ(HighWord(static_cast<uintptr_t>(message.lParam)), 600);
}

TEST(DropFiles, ListAnswersCountLengthsAndCutCopies) {
  const char* names[] = {"/a/b.png", "/日本/c.txt"};
  HDROP drop = MakeDropList(names, 2);
  // Index 0xFFFFFFFF asks for the number of names; a null buffer asks for one name's length
  // without copying it.
  EXPECT_EQ(DragQueryFileA(drop, 0xFFFFFFFFu, nullptr, 0), 2u);
  // The length is in bytes, so the non-ASCII name counts each multibyte character at its full byte
  // width.
  EXPECT_EQ(DragQueryFileA(drop, 1, nullptr, 0), std::strlen(names[1]));
  char buffer[5];
  // A 5-byte buffer holds 4 characters plus the terminator, and the call answers the number of
  // characters it copied.
  EXPECT_EQ(DragQueryFileA(drop, 0, buffer, sizeof buffer), 4u);
  EXPECT_STREQ(buffer, "/a/b");
  // An index past the last name answers 0.
  EXPECT_EQ(DragQueryFileA(drop, 2, buffer, sizeof buffer), 0u);
  DragFinish(drop);
}

}  // namespace
