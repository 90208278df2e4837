// window_helpers_test.cpp -- clipboard text, mouse position, clocks, title and the click log.
#include <cstring>

#include "engine/core/window_helpers.h"
#include "engine_fixture.h"
#include "platform/kernel/clock.h"
#include "platform/window/clipboard.h"
#include "platform/window/window_backend.h"

using namespace tervalo;
namespace pf = tervalo::platform;

namespace {

TEST_F(EngineTest, ClipboardTextIsSizedThenCopiedWithinTheCallersBuffer) {
  ASSERT_EQ(StartUpEngine(), 0);
  const char* text = "日本語とASCII";
  WriteClipboardText(text);
  // A null buffer of size 0 asks only for the size needed, terminator included. strlen counts
  // bytes, so multibyte text counts every byte.
  int needed = ReadClipboardText(nullptr, 0);
  ASSERT_EQ(needed, static_cast<int>(std::strlen(text)) + 1);
  char buffer[64];
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(ReadClipboardText(buffer, needed), 0);
  EXPECT_STREQ(buffer, text);
  // The clipboard grew in between: the copy still stops at the caller's size.
  WriteClipboardText("a much longer text than before, longer than the buffer");
  std::memset(buffer, 'x', sizeof buffer);
  // A size of 8 gives 7 bytes and a terminator. buffer[8] keeps its 'x', so nothing is written
  // past the given size.
  EXPECT_EQ(ReadClipboardText(buffer, 8), 0);
  EXPECT_STREQ(buffer, "a much ");
  EXPECT_EQ(buffer[8], 'x');
}

TEST_F(EngineTest, MousePositionIsInScreenImageCoordinates) {
  // The scale is set before start-up. The client offset (100, 41) divided by 2 gives (50, 20.5),
  // truncated to (50, 20).
  g_SystemState.scale_x = 2.0;
  g_SystemState.scale_y = 2.0;
  ASSERT_EQ(StartUpEngine(), 0);
  const tervalo::RECT& client = Run().client_rect;
  pf::SetHeadlessCursorPos(client.left + 100, client.top + 41);
  int x = -1, y = -1;
  ReadMousePosition(&x, &y);
  EXPECT_EQ(x, 50);
  EXPECT_EQ(y, 20);
  // Null outputs are accepted without a write.
  ReadMousePosition(nullptr, nullptr);
}

TEST_F(EngineTest, ClocksCountMillisecondsAndMicroseconds) {
  EXPECT_GE(GetTickMilliseconds(0), 0);
  // Without a performance counter the microsecond clock is the millisecond clock times 1000.
  Run().performance_counter = 0;
  pf::AdvanceVirtualClock(5);
  // With performance_counter 0, the microsecond clock is timeGetTime() * 1000.
  EXPECT_EQ(GetTickMicroseconds(0), static_cast<uint64_t>(pf::timeGetTime()) * 1000u);
  Run().performance_counter = 1;
  // A frequency of 10^9 makes each counter tick one nanosecond, so the microseconds are the
  // nanoseconds / 1000.
  Run().performance_frequency = 1000000000;
  EXPECT_EQ(GetTickMicroseconds(0), static_cast<uint64_t>(pf::VirtualClockNanoseconds() / 1000));
  DateRecord date{};
  GetLocalDateTime(&date);
  EXPECT_GE(date.year, 2024);
  EXPECT_GE(date.month, 1);
  EXPECT_LE(date.month, 12);
}

TEST_F(EngineTest, TitleReachesTheLiveWindowAndIsCutAt255Bytes) {
  ASSERT_EQ(StartUpEngine(), 0);
  SetMainWindowTitle("タイトル");
  // The title reaches the live window's title as well as the stored copy.
  EXPECT_EQ(GetMainHwnd()->title, std::string("タイトル"));
  std::string long_title(300, 'a');
  SetMainWindowTitle(long_title.c_str());
  // A 300-byte title is stored cut to 255 bytes.
  EXPECT_EQ(std::strlen(g_SystemState.title), 255u);
  SetMainWindowIcon(0);
  EXPECT_EQ(g_SystemState.icon_id, 0);
}

TEST_F(EngineTest, CursorVisibilityFollowsTheWantedFlag) {
  ASSERT_EQ(StartUpEngine(), 0);
  EXPECT_EQ(Run().cursor_shown, 1);
  SetMouseCursorVisible(0);
  EXPECT_EQ(Run().cursor_shown, 0);
  EXPECT_EQ(Run().cursor_wanted, 0);
  // Any value other than 0 or 1, such as -1, leaves the cursor hidden.
  SetMouseCursorVisible(-1);
  EXPECT_EQ(Run().cursor_shown, 0);
  SetMouseCursorVisible(1);
  EXPECT_EQ(Run().cursor_shown, 1);
}

}  // namespace
