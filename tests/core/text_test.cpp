// text_test.cpp -- string, byte-block, number, 128-bit and rectangle helpers on their edge cases.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/rect.h"
#include "engine/core/text.h"

using namespace tervalo;

TEST(LeadBytes, RangesFollowTheCharacterSet) {
  struct Case {
    int charset;
    unsigned char byte;
    int lead;
  };
  const std::vector<Case> cases = {
      {CHARSET_DEFAULT, 0x80, 0},  {CHARSET_DEFAULT, 0x81, 1},  {CHARSET_DEFAULT, 0x9F, 1},
      {CHARSET_DEFAULT, 0xA0, 0},  {CHARSET_SHIFTJIS, 0xDF, 0}, {CHARSET_SHIFTJIS, 0xE0, 1},
      {CHARSET_SHIFTJIS, 0xFC, 1}, {CHARSET_SHIFTJIS, 0xFD, 0}, {CHARSET_HANGEUL, 0x80, 1},
      {CHARSET_BIG5, 0xFF, 1},     {CHARSET_GB2312, 0x7F, 0},   {CHARSET_GB2312, 0xA0, 1},
      {7, 0xA0, 0},                {7, 0x81, 1},
  };
  // IsLeadByte takes a pointer to the byte. The unnamed charset 7 is expected to follow the same
  // ranges as CHARSET_DEFAULT in these cases.
  for (const Case& c : cases) EXPECT_EQ(IsLeadByte(&c.byte, c.charset), c.lead) << c.charset << " " << int(c.byte);
}

TEST(LeadBytes, ClassifyPositions) {
  // The literal is split so that "A" is not read as part of the hex escape \xA0.
  const char* text = "\x82\xA0" "A";
  // Position 0 is the lead byte (1), position 1 its trail byte (2), and position 2 a single-byte
  // character (0). The terminator and anything past it give -1.
  const int expected[] = {1, 2, 0, -1, -1};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(ClassifyCharBytePosition(text, i, CHARSET_SHIFTJIS), expected[i]) << i;
  // A lone lead byte at the end: its terminator counts as its trail, past it is outside.
  EXPECT_EQ(ClassifyCharBytePosition("a\x82", 1, CHARSET_SHIFTJIS), 1);
  EXPECT_EQ(ClassifyCharBytePosition("a\x82", 2, CHARSET_SHIFTJIS), 2);
  EXPECT_EQ(ClassifyCharBytePosition("a\x82", 3, CHARSET_SHIFTJIS), -1);
}

TEST(Strings, FindSkipsTrailBytes) {
  struct Case {
    const char* text;
    int value;
    int found_at;  // -1: not found
  };
  const std::vector<Case> cases = {
      {"\x83\x5C", '\\', -1},         // the trail byte of a double-byte character is no backslash
      {"\x83\x5C\\a", '\\', 2},       // the real one after it is
      {"ab\\c", '\\', 2},
      {"\x83\x5C\x81", '\\', -1},     // a lone lead byte before the terminator ends the text
      {"x\x81", 'x', 0},
      {"", 'a', -1},
  };
  for (const Case& c : cases) {
    // The result is a mutable char* into the const text, or null when nothing is found.
    char* p = FindCharInString(c.text, c.value);
    EXPECT_EQ(p == nullptr ? -1 : static_cast<int>(p - c.text), c.found_at) << c.text;
  }
}

TEST(Strings, CopyCompareAndUpperCase) {
  char buffer[8];
  std::memset(buffer, '#', sizeof buffer);
  // At most the given count of characters is copied, then a terminator. Here "abc\0" is written
  // and the fifth byte keeps its '#'.
  CopyStringN(buffer, "abcde", 3);
  EXPECT_EQ(std::memcmp(buffer, "abc\0#", 5), 0);
  CopyStringN(buffer, "ab", 5);
  EXPECT_STREQ(buffer, "ab");
  // A zero or negative count still writes the terminator, leaving an empty string.
  CopyStringN(buffer, "abc", 0);
  EXPECT_STREQ(buffer, "");
  CopyStringN(buffer, "abc", -2);
  EXPECT_STREQ(buffer, "");
  CopyString(buffer, "xyz");
  EXPECT_STREQ(buffer, "xyz");

  EXPECT_EQ(CompareStrings("abc", "abc"), 0);
  // A difference gives 1, not a sign. "abd" after "abc" and a shorter second string give the same
  // result.
  EXPECT_EQ(CompareStrings("abc", "abd"), 1);
  EXPECT_EQ(CompareStrings("abc", "ab"), 1);
  EXPECT_EQ(CompareStringsN("abX", "abY", 2), 0);
  EXPECT_EQ(CompareStringsN("a\0X", "a\0Y", 3), 1);  // does not stop at a terminator
  EXPECT_EQ(CompareStringsN("a", "b", 0), 0);
  // A negative count does not mean "compare nothing": unlike a count of 0, it gives 1.
  EXPECT_EQ(CompareStringsN("a", "a", -1), 1);

  // "ａ" is 82 81: its trail byte is a lower-case letter's value and must stay.
  char text[] = "az\x82\x81q\xE0\x61{\xA1`";
  // Only a..z change. The 0x61 after the lead byte 0xE0 is a trail byte and stays. '{' and '`' sit
  // just outside the letter range.
  UpperCaseString(text);
  EXPECT_STREQ(text, "AZ\x82\x81Q\xE0\x61{\xA1`");
}

TEST(ByteBlocks, FillCompareCopyMove) {
  unsigned char a[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  unsigned char b[8];
  // Only the low byte of the fill value is used, so 0x1FF fills with 0xFF.
  FillBytes(b, 0x1FF, 8);
  for (unsigned char v : b) EXPECT_EQ(v, 0xFF);
  // CopyBytes returns its destination.
  EXPECT_EQ(CopyBytes(b, a, 8), b);
  EXPECT_EQ(CompareBytes(a, b, 8), 0);
  b[7] = 0;
  // CompareBytes reports any difference as 1. A count of 0 compares nothing and gives 0.
  EXPECT_EQ(CompareBytes(a, b, 8), 1);
  EXPECT_EQ(CompareBytes(a, b, 0), 0);

  unsigned char up[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // The ranges overlap with the destination above the source, so the copy must run from the end. A
  // forward copy would repeat 0x01 through the whole block.
  MoveBytes(up + 1, up, 7);
  EXPECT_EQ(std::memcmp(up, "\x01\x01\x02\x03\x04\x05\x06\x07", 8), 0);
  unsigned char down[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  MoveBytes(down, down + 1, 7);
  EXPECT_EQ(std::memcmp(down, "\x02\x03\x04\x05\x06\x07\x08\x08", 8), 0);
}

TEST(Numbers, IntAndFloatConversions) {
  EXPECT_EQ(AbsInt(-5), 5);
  EXPECT_EQ(AbsInt(5), 5);
  // The absolute value of INT_MIN has no int, and the result stays INT_MIN.
  EXPECT_EQ(AbsInt(INT_MIN), INT_MIN);
  EXPECT_EQ(AbsFloat(-2.5f), 2.5f);
  EXPECT_TRUE(std::isnan(AbsFloat(NAN)));

  struct Case {
    double value;
    int expected;
  };
  // Values are truncated toward zero. Anything outside the int range, NaN and infinity all give
  // INT_MIN, so 2147483648.0, one past INT_MAX, gives INT_MIN rather than INT_MAX.
  const std::vector<Case> cases = {
      {2.9, 2},          {-2.9, -2},          {0.0, 0},           {2147483647.0, INT_MAX},
      {-2147483648.0, INT_MIN}, {2147483648.0, INT_MIN}, {-3e9, INT_MIN}, {1e30, INT_MIN},
      {NAN, INT_MIN},    {INFINITY, INT_MIN},
  };
  for (const Case& c : cases) EXPECT_EQ(DoubleToInt(c.value), c.expected) << c.value;
  EXPECT_EQ(FloatToInt(-7.99f), -7);
  EXPECT_EQ(FloatToInt(3e9f), INT_MIN);
  EXPECT_EQ(FloatToInt(NAN), INT_MIN);

  float s = 0, c = 0;
  SinCosFloat(0.5f, &s, &c);
  // The results must equal the double-precision results rounded to float, bit for bit.
  EXPECT_EQ(s, static_cast<float>(std::sin(0.5)));
  EXPECT_EQ(c, static_cast<float>(std::cos(0.5)));
  EXPECT_EQ(SqrtFloat(2.0f), std::sqrt(2.0f));
  EXPECT_EQ(ZeroResultStub(1, "x", 2.0), 0);
}

TEST(Numbers, ParseDecimal) {
  struct Case {
    const char* text;
    int expected;
  };
  // Parsing starts at the first digit, and a '-' right before it makes the value negative. A '-'
  // followed by a non-digit gives 0. No digit at all gives -1, which "-1" also yields. 4294967297
  // is 2^32 + 1, so it wraps to 1.
  const std::vector<Case> cases = {
      {"x=42;", 42},  {"a-7", -7}, {"-x5", 0},       {"abc", -1}, {"", -1}, {"-1", -1},
      {"007", 7},     {"\xA5" "9", 9},                 {"2147483647", INT_MAX},
      {"-2147483648", INT_MIN},
      {"4294967297", 1},  // wraps in 32 bits
      // a long run of digits: no fixed list to overrun
      {"0000000000000000000000000000000000000000000000000000000000000000000000000000123", 123},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseDecimalInt(c.text), c.expected) << c.text;
}

TEST(Numbers, IntToText) {
  struct Case {
    int value;
    int base;
    const char* expected;
  };
  // Negative values are written as a sign and a magnitude, so -1 in base 16 is "-1", not ffffffff.
  // Digits past 9 are lower-case letters, so 35 in base 36 is "z".
  const std::vector<Case> cases = {
      {255, 16, "ff"}, {-10, 10, "-10"}, {0, 10, "0"}, {35, 36, "z"},
      {INT_MIN, 10, "-2147483648"}, {INT_MAX, 2, "1111111111111111111111111111111"},
      {-1, 16, "-1"},
  };
  for (const Case& c : cases) {
    char buffer[40];
    EXPECT_EQ(IntToText(c.value, buffer, c.base), buffer);
    EXPECT_STREQ(buffer, c.expected) << c.value << " base " << c.base;
  }
}

TEST(Numbers, Multiply64To128) {
  // Each number is an array of 32-bit words, with index 0 holding the lowest word.
  const uint32_t a[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
  uint32_t r[4];
  Multiply64To128(a, a, r);  // (2^64 - 1)^2 = 2^128 - 2^65 + 1
  // 2^128 - 2^65 + 1 has low word 1 and next word 0. Subtracting 2^65 leaves 0xFFFFFFFE and
  // 0xFFFFFFFF in the top two words.
  EXPECT_EQ(r[0], 1u);
  EXPECT_EQ(r[1], 0u);
  EXPECT_EQ(r[2], 0xFFFFFFFEu);
  EXPECT_EQ(r[3], 0xFFFFFFFFu);
  const uint32_t b[2] = {1000000u, 0};
  const uint32_t c[2] = {0x89ABCDEFu, 0x01234567u};
  Multiply64To128(c, b, r);  // 0x0123456789ABCDEF * 1000000
  // The compiler's unsigned __int128 gives a reference computed independently of the code under
  // test.
  unsigned __int128 expected = static_cast<unsigned __int128>(0x0123456789ABCDEFull) * 1000000u;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(r[i], static_cast<uint32_t>(expected >> (32 * i)));
}

TEST(Numbers, Divide128By64) {
  struct Case {
    uint32_t dividend[4];
    uint32_t divisor[2];
    uint64_t quotient;
  };
  const std::vector<Case> cases = {
      {{0, 0, 1, 0}, {2, 0}, 1ull << 63},              // 2^64 / 2
      {{0, 0, 0, 1u << 4}, {0, 1u << 8}, 1ull << 60},  // 2^100 / 2^40
      {{5, 0, 0, 0}, {7, 0}, 0},
      {{100, 0, 0, 0}, {7, 0}, 14},
  };
  for (const Case& c : cases) {
    uint32_t q[2];
    Divide128By64(c.dividend, c.divisor, q);
    // The quotient comes back as two words, q[1] high. 5 / 7 truncates to 0 and 100 / 7 to 14.
    EXPECT_EQ((static_cast<uint64_t>(q[1]) << 32) | q[0], c.quotient);
  }
}

TEST(Rects, ClampIntoBounds) {
  struct Case {
    RECT rect, bounds, expected;
  };
  // Edges are clamped into the bounds, and the right and bottom edges end no lower than the
  // clamped left and top. In the first case the right edge, 5, ends at 8 next to left 8, giving
  // zero width.
  const std::vector<Case> cases = {
      {{10, 10, 5, 20}, {0, 0, 8, 8}, {8, 8, 8, 8}},
      {{-5, -5, 5, 5}, {0, 0, 8, 8}, {0, 0, 5, 5}},
      {{1, 2, 3, 4}, {0, 0, 8, 8}, {1, 2, 3, 4}},
      {{-9, -9, -3, -3}, {0, 0, 8, 8}, {0, 0, 0, 0}},
      {{2, 2, 4, 4}, {5, 5, 0, 0}, {0, 0, 0, 0}},  // inverted bounds: the upper bound wins
  };
  for (const Case& c : cases) {
    RECT r = c.rect;
    EXPECT_EQ(ClampRectToRect(&r, &c.bounds), 0);
    EXPECT_EQ(r.left, c.expected.left);
    EXPECT_EQ(r.top, c.expected.top);
    EXPECT_EQ(r.right, c.expected.right);
    EXPECT_EQ(r.bottom, c.expected.bottom);
  }
}
