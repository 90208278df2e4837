// charset_test.cpp -- the engine's texts are compiled as Shift-JIS bytes.
#include <gtest/gtest.h>

#include <cstring>

TEST(Charset, JapaneseLiteralIsShiftJis) {
  // "ログ" in Shift-JIS is 83 8D 83 4F.
  const char* text = "ログ";
  const unsigned char expected[] = {0x83, 0x8D, 0x83, 0x4F, 0x00};
  ASSERT_EQ(std::strlen(text), 4u);
  EXPECT_EQ(std::memcmp(text, expected, sizeof expected), 0);
}

TEST(Charset, TrailByteCanBeBackslash) {
  // "ソ" is 83 5C: its trail byte is the path separator's value.
  const char* text = "ソ";
  EXPECT_EQ(static_cast<unsigned char>(text[0]), 0x83);
  EXPECT_EQ(static_cast<unsigned char>(text[1]), 0x5C);
}
