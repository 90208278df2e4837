// scan_formatted_test.cpp -- formatted reading with the engine's own rules, and the round maps it serves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/file/arc_file.h"
#include "engine/file/scan_formatted.h"
#include "file_fixtures.h"
#include "kra_fixtures.h"

using namespace tervalo;

namespace {

// Each Open closes the previous handle before it rewrites scan.txt, so at most one handle is open
// on it at a time. TearDown closes that handle and releases any archives the archive test left
// before the folder's own tear-down runs.
class ScanFile : public file_test::ScratchFolder {
 protected:
  FileHandle Open(const std::string& text) {
    Close();
    handle_ = OpenFileForRead(Write("scan.txt", text).c_str(), 0);
    EXPECT_NE(handle_, 0u);
    return handle_;
  }
  void Close() {
    if (handle_ != 0) CloseFileHandle(handle_);
    handle_ = 0;
  }
  void TearDown() override {
    Close();
    ReleaseUnusedArchives();
    ScratchFolder::TearDown();
  }
  FileHandle handle_ = 0;
};

TEST_F(ScanFile, IntegersThenTheEnd) {
  FileHandle h = Open("12 -7\r\n");
  int a = 0, b = 0, c = 99;
  // Two numbers fill a and b. The third %d meets only the line end, so c keeps 99 and the count is
  // 2. A scan that starts at the end returns -1 instead.
  EXPECT_EQ(ScanFileFormatted(h, "%d%d%d", &a, &b, &c), 2);
  EXPECT_EQ(a, 12);
  EXPECT_EQ(b, -7);
  EXPECT_EQ(c, 99);
  EXPECT_EQ(ScanFileFormatted(h, "%d", &c), -1);
}

TEST_F(ScanFile, IntegerConversions) {
  struct Case {
    const char* text;
    const char* format;
    int result;
    int value;
  } cases[] = {
      {"+5", "%d", 0, -1},    {"123", "%2d", 1, 12}, {"0x1A", "%i", 1, 26}, {"017", "%i", 1, 15},
      {"0", "%i", 1, 0},      {"-12", "%i", 1, -12}, {"0x1A", "%x", 1, 0},  {"ff", "%X", 1, 255},
      {"777", "%o", 1, 511},  {"\t5", "%d", 0, -1},  {"-", "%d", -1, -1},   {"99999999999", "%d", 1, 1215752191},
      {"-2147483648", "%u", 1, INT32_MIN},
  };
  // A leading plus or a leading tab gives 0, and a lone minus gives -1. %x stops before the x of
  // 0x1A. 99999999999 wraps to 32 bits: 99999999999 - 23 * 4294967296 = 1215752191.
  for (const Case& c : cases) {
    FileHandle h = Open(c.text);
    int value = -1;
    EXPECT_EQ(ScanFileFormatted(h, c.format, &value), c.result) << c.text << " " << c.format;
    EXPECT_EQ(value, c.value) << c.text << " " << c.format;
  }
  FileHandle h = Open("123");
  int a = 0, b = 0;
  // Width 2 takes "12" and leaves "3" for the next %d.
  EXPECT_EQ(ScanFileFormatted(h, "%2d%d", &a, &b), 2);
  EXPECT_EQ(b, 3);
  h = Open("0x1A");
  char rest[8] = {};
  // %x reads the 0 and stops at x, so %s gets the rest, "x1A".
  EXPECT_EQ(ScanFileFormatted(h, "%x%s", &a, rest), 2);
  EXPECT_STREQ(rest, "x1A");
}

TEST_F(ScanFile, SizesOfStores) {
  FileHandle h = Open("70000 -1 4294967296 5");
  int16_t half[2] = {0, 0x1234};
  uint32_t words[2] = {0, 0};
  uint32_t words2[2] = {0, 0};
  int skipped_into = 42;
  // %hd stores 16 bits: 70000 & 0xFFFF = 4464, and half[1] is untouched. %I64d and %I64u write 64
  // bits over two words: -1 fills both, and 4294967296 (2^32) gives low 0 and high 1. %*d consumes
  // 5 without storing or counting it, so the result is 3.
  EXPECT_EQ(ScanFileFormatted(h, "%hd%I64d%I64u%*d", half, words, words2), 3);
  EXPECT_EQ(half[0], static_cast<int16_t>(70000 & 0xFFFF));
  EXPECT_EQ(half[1], 0x1234);
  EXPECT_EQ(words[0], 0xFFFFFFFFu);
  EXPECT_EQ(words[1], 0xFFFFFFFFu);
  EXPECT_EQ(words2[0], 0u);
  EXPECT_EQ(words2[1], 1u);
  EXPECT_EQ(skipped_into, 42);
}

TEST_F(ScanFile, FloatingConversions) {
  struct Case {
    const char* text;
    int result;
    double value;
  } cases[] = {{"1.5e2", 1, 150.0}, {".5", 1, 0.5}, {"1e+2", 1, 100.0}, {"e5 ", 0, -9}, {"-2.25", 1, -2.25},
               {"3e-2", 1, 0.03},   {"1e999999999999", 1, INFINITY}, {"2e-99999", 1, 0.0}};
  // An exponent with no digits before it gives 0. An exponent too large gives infinity and one too
  // small gives 0, and both still count as a conversion.
  for (const Case& c : cases) {
    FileHandle h = Open(c.text);
    double value = -9;
    EXPECT_EQ(ScanFileFormatted(h, "%lf", &value), c.result) << c.text;
    if (std::isinf(c.value)) {
      EXPECT_TRUE(std::isinf(value)) << c.text;
    } else {
      EXPECT_NEAR(value, c.value, 1e-12) << c.text;
    }
  }
  FileHandle h = Open("2.5 7");
  float f = 0;
  int i = 0;
  // Without l, %f stores a float.
  EXPECT_EQ(ScanFileFormatted(h, "%f %d", &f, &i), 2);
  EXPECT_EQ(f, 2.5f);
  EXPECT_EQ(i, 7);
}

TEST_F(ScanFile, CharactersStringsAndSets) {
  FileHandle h = Open(" x");
  char c[4] = {};
  // %c does not skip blanks, so it takes the leading space.
  EXPECT_EQ(ScanFileFormatted(h, "%c", c), 1);
  EXPECT_STREQ(c, " ");
  h = Open("  ab cd");
  char s[16] = {};
  // %s skips leading blanks and stops at the next blank.
  EXPECT_EQ(ScanFileFormatted(h, "%s", s), 1);
  EXPECT_STREQ(s, "ab");
  h = Open("  abcd");
  EXPECT_EQ(ScanFileFormatted(h, "%[a-c]%s", s, c), 2);
  EXPECT_STREQ(s, "abc");
  EXPECT_STREQ(c, "d");
  h = Open("ab,c");
  EXPECT_EQ(ScanFileFormatted(h, "%[^,]%c", s, c), 2);
  EXPECT_STREQ(s, "ab");
  EXPECT_STREQ(c, ",");
  h = Open("zz");
  EXPECT_EQ(ScanFileFormatted(h, "%[a]", s), 1);  // an empty run still counts
  EXPECT_STREQ(s, "");
  h = Open("abc");
  EXPECT_EQ(ScanFileFormatted(h, "%h[a]", s), 0);  // no size modifier on a set
  // A double-byte character whose second byte is a blank-looking 0x5C stays whole.
  h = Open("ソフト x");
  EXPECT_EQ(ScanFileFormatted(h, "%s", s), 1);
  EXPECT_STREQ(s, "ソフト");
  h = Open("abcdef");
  // %3c takes exactly three characters. STREQ passes only because a terminator follows them, since
  // s still held the longer previous string.
  EXPECT_EQ(ScanFileFormatted(h, "%3c", s), 1);
  EXPECT_STREQ(s, "abc");
}

TEST_F(ScanFile, LiteralsAndOddFormats) {
  FileHandle h = Open("1;2");
  int a = 0, b = 0;
  EXPECT_EQ(ScanFileFormatted(h, "%d,%d", &a, &b), 2);  // the semicolon is consumed, the scan goes on
  EXPECT_EQ(b, 2);
  h = Open("5%6");
  // %% matches a single percent sign in the text.
  EXPECT_EQ(ScanFileFormatted(h, "%d%%%d", &a, &b), 2);
  EXPECT_EQ(b, 6);
  h = Open("7 8");
  EXPECT_EQ(ScanFileFormatted(h, "%0d", &a), 0);  // zero width stops
  EXPECT_EQ(ScanFileFormatted(h, "%q%d", &a), 1);  // unknown letters take nothing
  // The failed %0d left the 7 in place, so %d still finds it.
  EXPECT_EQ(a, 7);
  EXPECT_EQ(ScanFileFormatted(h, "%", &a), 0);
  int eof = 5;
  // After 7 the text holds " 8", so skipping blanks stops at the 8 and reports 0, not the end.
  SkipFileWhitespace(h, &eof);
  EXPECT_EQ(eof, 0);
}

// Builds 24 lines of 32 numbers with single spaces between them and CRLF at each end. Each value
// is (x*7 + y*3) % 10, less 11 on the diagonal. On the diagonal x*7 + y*3 = 10x, so each diagonal
// cell is -11.
std::string RoundMap() {
  std::string text;
  for (int y = 0; y < 24; ++y) {
    for (int x = 0; x < 32; ++x) text += std::to_string((x * 7 + y * 3) % 10 - (x == y ? 11 : 0)) + (x < 31 ? " " : "");
    text += "\r\n";
  }
  return text;
}

// Reads the 768 numbers back one %d at a time, expects -1 at the end, and closes the handle.
void ExpectRoundMap(FileHandle h) {
  ASSERT_NE(h, 0u);
  for (int y = 0; y < 24; ++y) {
    for (int x = 0; x < 32; ++x) {
      int cell = -99;
      ASSERT_EQ(ScanFileFormatted(h, "%d", &cell), 1) << x << "," << y;
      ASSERT_EQ(cell, (x * 7 + y * 3) % 10 - (x == y ? 11 : 0)) << x << "," << y;
    }
  }
  int after = 0;
  EXPECT_EQ(ScanFileFormatted(h, "%d", &after), -1);
  CloseFileHandle(h);
}

TEST_F(ScanFile, RoundMapsFromAPlainFileAndFromAnArchive) {
  // Relative names below resolve against the scratch folder.
  file_test::CurrentDirectory here(root_);
  Write("data/maps/01.txt", RoundMap());
  ExpectRoundMap(OpenFileForRead("data/maps/01.txt", 0));
  std::vector<uint8_t> image = file_test::MakeImage({file_test::File("maps/02.txt", RoundMap())});
  Write("DATA.kra", std::string(image.begin(), image.end()));
  // The name with backslashes finds maps/02.txt inside DATA.kra.
  ExpectRoundMap(OpenFileForRead("data\\maps\\02.txt", 0));
  EXPECT_EQ(OpenFileForRead("data/maps/01.txt", 0), 0u);  // the archive hides the folder
}

}  // namespace
