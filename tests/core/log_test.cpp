// log_test.cpp -- Log.txt byte for byte: line ends, stamps, indentation, dropping and bounds.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/log_state.h"
#include "engine/core/tracked_memory.h"
#include "log_fixture.h"
#include "platform/kernel/clock.h"

using namespace tervalo;

namespace {

struct PieceCase {
  const char* name;
  std::vector<std::string> pieces;
  std::string expected;
};

}  // namespace

TEST_F(LogFileTest, PiecesBecomeExactBytes) {
  const std::vector<PieceCase> cases = {
      {"bare line feeds become CR LF", {"A\nB\n"}, "0:A\r\nB\r\n"},
      {"after an existing CR LF the rest is unchanged", {"A\r\nB\nC"}, "0:A\r\nB\nC"},
      {"a piece without line feed is continued", {"A", "B\n"}, "0:AB\r\n"},
      {"each piece that starts a line is stamped", {"A\n", "B\n"}, "0:A\r\n0:B\r\n"},
      {"a lone line feed is an empty line", {"\n"}, "0:\r\n"},
      {"an empty piece starts the line", {"", "x\n"}, "0:x\r\n"},
      {"Shift-JIS trail byte 0x5C passes", {"\x83\x5C\n"}, "0:\x83\x5C\r\n"},
  };
  for (const PieceCase& c : cases) {
    CreateLogFile();
    for (const std::string& piece : c.pieces) EXPECT_EQ(WriteLogText(piece.c_str()), -1);
    EXPECT_EQ(ReadLog(), c.expected) << c.name;
  }
}

TEST_F(LogFileTest, StampIsMillisecondsSinceCreationAndIndentIsTabs) {
  platform::AdvanceVirtualClock(1234);
  IncreaseLogIndent();
  WriteLogText("ChangeWindowMode実行 \n");
  EXPECT_EQ(ReadLog(), "1234:\tChangeWindowMode" + ToShiftJis(u8"実行") + " \r\n");

  CreateLogFile();  // recreated: empty, indent and stamp reset
  IncreaseLogIndent();
  IncreaseLogIndent();
  WriteLogText("x\n");
  DecreaseLogIndent();
  DecreaseLogIndent();
  DecreaseLogIndent();  // never below 0
  EXPECT_EQ(g_LogState.indent_depth, 0);
  WriteLogText("y\n");
  EXPECT_EQ(ReadLog(), "0:\t\tx\r\n0:y\r\n");
}

TEST_F(LogFileTest, LeadByteHidesAFollowingLineFeed) {
  // Where every byte from 0x80 leads, 0x0A after such a byte is that character's second byte.
  g_CharSetIndex = CHARSET_HANGEUL;
  WriteLogText("\x81\n\n");
  EXPECT_EQ(ReadLog(), "0:\x81\n\r\n");
}

TEST_F(LogFileTest, FormattedLineEndsWithCrLf) {
  EXPECT_EQ(WriteLogFormat("%s:%d", "n", 42), -1);
  EXPECT_EQ(ReadLog(), "0:n:42\r\n");
}

TEST_F(LogFileTest, LongTextUsesATrackedBlockAndFreesIt) {
  int before = GetTrackedMemoryBlockCount();
  std::string text(299, 'z');
  text += '\n';
  WriteLogText(text.c_str());
  EXPECT_EQ(GetTrackedMemoryBlockCount(), before);
  EXPECT_EQ(ReadLog(), "0:" + std::string(299, 'z') + "\r\n");
}

TEST_F(LogFileTest, OverlongFormatIsTruncatedWithItsLineEnd) {
  std::string text(3000, 'q');
  WriteLogFormat("%s", text.c_str());
  EXPECT_EQ(ReadLog(), "0:" + std::string(1022, 'q') + "\r\n");

  char buffer[FORMAT_BUFFER_SIZE + 16];
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(FormatString(buffer, "%s", text.c_str()), 0);
  EXPECT_EQ(std::strlen(buffer), 1023u);
  EXPECT_EQ(buffer[FORMAT_BUFFER_SIZE], '#');  // nothing written past the 1024 bytes
}

TEST_F(LogFileTest, DeepIndentIsCappedAtThePrefixBuffer) {
  for (int i = 0; i < 600; ++i) IncreaseLogIndent();
  WriteLogText("x\n");
  EXPECT_EQ(ReadLog(), "0:" + std::string(509, '\t') + "x\r\n");
}

TEST_F(LogFileTest, PiecesBeforeTheFolderIsKnownAreDropped) {
  SetLogFolder("");
  WriteLogText("lost\n");
  EXPECT_EQ(g_LogState.mid_line, 0);
  SetLogFolder(folder_.c_str());
  WriteLogText("kept\n");
  EXPECT_EQ(ReadLog(), "0:kept\r\n");
}

TEST_F(LogFileTest, FolderWithTrailingSlashJoinsOnce) {
  SetLogFolder((folder_ + "/").c_str());
  WriteLogText("x\n");
  EXPECT_EQ(ReadLog(), "0:x\r\n");
}

TEST_F(LogFileTest, OverlongFolderIsRefused) {
  std::string folder(LOG_FOLDER_SIZE, 'a');
  SetLogFolder(folder.c_str());
  EXPECT_EQ(g_LogState.log_folder[0], '\0');
}

TEST_F(LogFileTest, JapaneseFolderIsOpenedByItsUtf8Name) {
  // The engine holds the folder in Shift-JIS; on disk it is named in UTF-8.
  std::string utf8_folder = folder_ + "/" + reinterpret_cast<const char*>(u8"ログ");
  ASSERT_EQ(mkdir(utf8_folder.c_str(), 0755), 0);
  SetLogFolder((folder_ + "/ログ").c_str());
  CreateLogFile();
  WriteLogText("x\n");
  std::ifstream in(utf8_folder + "/Log.txt", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "0:x\r\n");
  std::remove((utf8_folder + "/Log.txt").c_str());
  std::remove(utf8_folder.c_str());
}

// A log that cannot be written (here its folder is a file, which even root cannot write into) is said on
// stderr once, with where it was tried; the program runs on and later pieces are dropped quietly.
TEST_F(LogFileTest, AnUnwritableLogIsSaidOnceOnStderr) {
  std::string file = folder_ + "/not-a-folder";
  std::ofstream(file) << "x";
  SetLogFolder(file.c_str());
  ::testing::internal::CaptureStderr();
  CreateLogFile();
  WriteLogText("one\n");
  WriteLogFormat("two %d", 2);
  std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find(file + "/Log.txt"), std::string::npos) << said;
  EXPECT_NE(said.find("cannot"), std::string::npos) << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  std::remove(file.c_str());

  // A log that can be written says nothing.
  SetLogFolder(folder_.c_str());
  ::testing::internal::CaptureStderr();
  CreateLogFile();
  WriteLogText("three\n");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(ReadLog(), "0:three\r\n");
}
