// desktop_test.cpp -- the headless desktop: clipboard text across the charset border, cursor count, screen saver.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/backend.h"
#include "platform/window/clipboard.h"
#include "platform/window/cursor.h"
#include "platform/window/display.h"
#include "platform/window/headless_control.h"

using namespace tervalo::platform;

TEST(HeadlessDesktop, ClipboardKeepsShiftJisTextWhole) {
  SetBackend(Backend::Headless);
  // An empty clipboard answers a size query with -1 rather than 0.
  EXPECT_EQ(GetClipboardTextA(nullptr, 0), -1);
  const char* text = "表示ソフト";  // 0x5C trail bytes inside
  ASSERT_EQ(SetClipboardTextA(text), 1);
  int needed = GetClipboardTextA(nullptr, 0);
  // The size query counts bytes, not characters, including the terminating zero.
  EXPECT_EQ(needed, static_cast<int>(std::strlen(text)) + 1);
  char buffer[32];
  EXPECT_EQ(GetClipboardTextA(buffer, sizeof buffer), needed);
  EXPECT_STREQ(buffer, text);
  char small[3];
  GetClipboardTextA(small, sizeof small);
  // A buffer too small for the text still gets a terminating zero in its last byte.
  EXPECT_EQ(small[2], '\0');
}

TEST(HeadlessDesktop, DesktopCursorAndScreenSaver) {
  SetBackend(Backend::Headless);
  SetHeadlessDesktop(1024, 768, 24);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
  EXPECT_EQ(GetDesktopColorBits(), 24);
  SetHeadlessDesktop(1920, 1080, 32);
  SetHeadlessCursorPos(12, 34);
  POINT point{};
  GetCursorPos(&point);
  EXPECT_EQ(point.x, 12);
  EXPECT_EQ(point.y, 34);
  // ShowCursor returns the display counter after each change. Starting from 0, two hides give -1
  // and -2, and two shows bring it back to 0.
  EXPECT_EQ(ShowCursor(0), -1);
  EXPECT_EQ(ShowCursor(0), -2);
  EXPECT_EQ(ShowCursor(1), -1);
  EXPECT_EQ(ShowCursor(1), 0);
  // A uiParam of 0 turns the screen saver off. The GET query then writes 0 into `active`, which
  // was seeded with 1 to show the write.
  SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, 0, nullptr, 0);
  int active = 1;
  SystemParametersInfoA(SPI_GETSCREENSAVEACTIVE, 0, &active, 0);
  EXPECT_EQ(active, 0);
  SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, 1, nullptr, 0);
  SystemParametersInfoA(SPI_GETSCREENSAVEACTIVE, 0, &active, 0);
  EXPECT_EQ(active, 1);
}
