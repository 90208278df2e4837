// plain_file_test.cpp -- plain files read directly and by their worker thread, searches and the plain set.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>

#include "engine/core/tracked_memory.h"
#include "engine/file/plain_file.h"
#include "file_fixtures.h"
#include "platform/kernel/clock.h"

using namespace tervalo;

namespace {

class PlainFile : public file_test::ScratchFolder {};

const char kTenBytes[] = "0123456789";

// Runs once reading directly and once through the worker thread. ReadPlainFile counts whole
// elements, so 10 bytes read as elements of 4 give 2 elements (8 bytes) and leave the position at
// 8. In worker mode the test waits for CheckPlainFileIdle before it compares bytes.
TEST_F(PlainFile, WholeElementsAndTheEndFlag) {
  for (int async : {0, 1}) {
    SCOPED_TRACE(async);
    PlainFileRecord* f = OpenPlainFile(Write("ten.bin", kTenBytes).c_str(), 0, 1, async);
    ASSERT_NE(f, nullptr);
    char out[40] = {};
    EXPECT_EQ(ReadPlainFile(out, 4, 10, f), 2);
    while (CheckPlainFileIdle(f) == 0) platform::Sleep(0);
    EXPECT_EQ(std::string(out, 8), "01234567");
    EXPECT_EQ(TellPlainFile(f), 8);
    EXPECT_EQ(ReadPlainFile(out, 4, 1, f), 0);  // fewer than 4 bytes left: nothing is read
    // A read that falls short sets the end flag to -1 without moving the position.
    EXPECT_EQ(CheckPlainFileEnd(f), -1);
    EXPECT_EQ(TellPlainFile(f), 8);
    EXPECT_EQ(ReadPlainFile(out, 1, 2, f), 2);  // a read does not clear the flag
    while (CheckPlainFileIdle(f) == 0) platform::Sleep(0);
    EXPECT_EQ(CheckPlainFileEnd(f), -1);
    EXPECT_EQ(SeekPlainFile(f, 20, 0), 0);  // beyond the end is accepted
    // A seek clears the end flag, even when it lands past the last byte. A read from 20 then
    // returns 0 and sets the flag again.
    EXPECT_EQ(CheckPlainFileEnd(f), 0);
    EXPECT_EQ(ReadPlainFile(out, 1, 1, f), 0);
    EXPECT_EQ(CheckPlainFileEnd(f), -1);
    // Origin 2 counts from the end: 10 - 3 puts the position at 7, so three 1-byte elements give
    // "789".
    EXPECT_EQ(SeekPlainFile(f, -3, 2), 0);
    EXPECT_EQ(ReadPlainFile(out, 1, 3, f), 3);
    while (CheckPlainFileIdle(f) == 0) platform::Sleep(0);
    EXPECT_EQ(std::string(out, 3), "789");
    EXPECT_EQ(ClosePlainFile(f), 0);
  }
}

TEST_F(PlainFile, NegativeSeeksAreRefusedInBothModes) {
  for (int async : {0, 1}) {
    PlainFileRecord* f = OpenPlainFile(Write("ten.bin", kTenBytes).c_str(), 0, 1, async);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(SeekPlainFile(f, 4, 0), 0);
    char out[2];
    // The first read moves the position from 4 to 5. An 8-byte element cannot fit in the 5 bytes
    // left, so the second read takes nothing and sets the end flag.
    ReadPlainFile(out, 1, 1, f);
    ReadPlainFile(out, 8, 1, f);
    ASSERT_EQ(CheckPlainFileEnd(f), -1);
    // Both seeks would land before byte 0 (5 - 6 = -1, 10 - 11 = -1), so each is refused with -1
    // and the position stays at 5.
    EXPECT_EQ(SeekPlainFile(f, -6, 1), -1) << async;
    EXPECT_EQ(SeekPlainFile(f, -11, 2), -1) << async;
    EXPECT_EQ(TellPlainFile(f), 5);
    EXPECT_EQ(CheckPlainFileEnd(f), -1);  // unchanged by the refused seek
    ClosePlainFile(f);
  }
}

TEST_F(PlainFile, ThreadedReadReportsAShortFileAsShort) {
  std::string path = Write("shrinks.bin", std::string(100, 'x'));
  PlainFileRecord* f = OpenPlainFile(path.c_str(), 0, 1, 1);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->size, 100);
  // The record keeps the size it saw at open (100), while the file now holds 30 bytes.
  ASSERT_EQ(truncate(path.c_str(), 30), 0);  // cut behind the record's back
  char out[100];
  ASSERT_EQ(ReadPlainFile(out, 10, 10, f), 10);  // async: the count asked for, for now
  // In worker mode the shortfall shows only in the last read size, 30 bytes, not in the returned
  // count.
  EXPECT_EQ(GetPlainFileLastReadSize(f), 30);
  ClosePlainFile(f);
  f = OpenPlainFile(path.c_str(), 0, 1, 1);
  f->async = 0;  // the same record read synchronously reports what arrived
  // Restoring the stale size gives the direct read the same mismatch: 30 bytes arrive, which is 3
  // whole elements of 10.
  f->size = 100;
  EXPECT_EQ(ReadPlainFile(out, 10, 10, f), 3);
  EXPECT_EQ(TellPlainFile(f), 30);
  ClosePlainFile(f);
}

TEST_F(PlainFile, MissingFilesOpenNeitherWay) {
  // Counting tracked blocks before and after shows that a failed open, in either mode, leaves no
  // allocation behind.
  const int blocks = GetTrackedMemoryBlockCount();
  EXPECT_EQ(OpenPlainFile(Path("none.bin").c_str(), 0, 1, 0), nullptr);
  EXPECT_EQ(OpenPlainFile(Path("none.bin").c_str(), 0, 1, 1), nullptr);
  EXPECT_EQ(GetTrackedMemoryBlockCount(), blocks);
  std::string long_path = Path(std::string(300, 'a'));
  // A 300-character name is refused in worker mode as well.
  EXPECT_EQ(OpenPlainFile(long_path.c_str(), 0, 1, 1), nullptr);
}

TEST_F(PlainFile, AWorkerHoldsItsFileAlone) {
  std::string path = Write("held.bin", kTenBytes);
  PlainFileRecord* held = OpenPlainFile(path.c_str(), 0, 1, 1);
  ASSERT_NE(held, nullptr);
  // While a worker-mode record is open, a second open fails in both modes. Once it is closed,
  // direct opens succeed side by side.
  EXPECT_EQ(OpenPlainFile(path.c_str(), 0, 1, 0), nullptr);
  EXPECT_EQ(OpenPlainFile(path.c_str(), 0, 1, 1), nullptr);
  ClosePlainFile(held);
  PlainFileRecord* direct = OpenPlainFile(path.c_str(), 0, 1, 0);
  ASSERT_NE(direct, nullptr);
  PlainFileRecord* second = OpenPlainFile(path.c_str(), 0, 1, 0);  // readers share
  EXPECT_NE(second, nullptr);
  ClosePlainFile(second);
  ClosePlainFile(direct);
}

TEST_F(PlainFile, ReadCacheServesSequentialReads) {
  std::string content;
  for (int i = 0; i < 5000; ++i) content += static_cast<char>('a' + i % 26);
  // A nonzero second argument gives the record a read cache. With 777-byte reads the 5000 bytes
  // come back as six full reads (4662 bytes) and one of 338, and then a 0 ends the loop.
  PlainFileRecord* f = OpenPlainFile(Write("cached.bin", content).c_str(), 1, 1, 0);
  ASSERT_NE(f, nullptr);
  ASSERT_NE(f->cache, nullptr);
  std::string got;
  char out[777];
  int n;
  while ((n = ReadPlainFile(out, 1, sizeof out, f)) > 0) got.append(out, static_cast<size_t>(n));
  EXPECT_EQ(got, content);
  ClosePlainFile(f);
}

TEST_F(PlainFile, ShiftJisNamesReachTheirFiles) {
  // "ソ" ends in 0x5C: its trail byte must not be taken for a separator.
  std::string path = Write("ソフト\\データ.txt", "sjis");
  PlainFileRecord* f = OpenPlainFile(path.c_str(), 0, 1, 0);
  ASSERT_NE(f, nullptr);
  char out[4];
  // One element of 4 bytes is the whole four-byte file.
  EXPECT_EQ(ReadPlainFile(out, 4, 1, f), 1);
  EXPECT_EQ(std::string(out, 4), "sjis");
  ClosePlainFile(f);
}

TEST_F(PlainFile, SearchesListNamesAndSizes) {
  Write("d/a.txt", "1");
  Write("d/B.TXT", "22");
  Write("d/c.png", "333");
  Write("d/sub/x.txt", "");
  FileEntryInfo info{};
  // The pattern matches B.TXT as well as a.txt, so matching ignores case. The empty x.txt under
  // sub is not listed because the search stays in d.
  int find = FindFirstPlainEntry(Path("d/*.txt").c_str(), &info);
  ASSERT_NE(find, -1);
  std::set<std::string> names;
  do {
    names.insert(info.name);
    if (std::string(info.name) == "B.TXT") {
      EXPECT_EQ(info.size_low, 2u);
      EXPECT_EQ(info.is_directory, 0);
      EXPECT_GE(info.last_write_time.year, 2024);
    }
  } while (FindNextPlainEntry(find, &info) == 0);
  EXPECT_EQ(names, (std::set<std::string>{"a.txt", "B.TXT"}));
  EXPECT_EQ(EndPlainFind(find), 0);

  // A backslash works as the separator too. count starts at 1 for the entry that
  // FindFirstPlainEntry already returned.
  find = FindFirstPlainEntry(Path("d\\*").c_str(), nullptr);
  ASSERT_NE(find, -1);
  int count = 1;
  while (FindNextPlainEntry(find, nullptr) == 0) ++count;  // a null info still advances
  EXPECT_EQ(count, 6);  // . .. a.txt B.TXT c.png sub
  EndPlainFind(find);
  // A pattern that matches nothing returns -1 instead of a search.
  EXPECT_EQ(FindFirstPlainEntry(Path("d/*.bmp").c_str(), &info), -1);
}

TEST_F(PlainFile, PlainSetHandlesNameSlots) {
  // The plain set offers the same operations through a function table. Its handles carry
  // PLAIN_FILE_HANDLE_TAG in the top four bits.
  const FileFunctionTable* set = GetPlainFileFunctionTable();
  FileHandle h = set->OpenProc(Write("ten.bin", kTenBytes).c_str(), 0, 1, 0);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(h & 0xF0000000u, PLAIN_FILE_HANDLE_TAG);
  EXPECT_EQ(set->SeekProc(h, 0, 2), 0);
  EXPECT_EQ(set->TellProc(h), 10);
  EXPECT_EQ(set->CloseProc(h), 0);
  // Closing an already closed handle, or telling on a handle that OpenProc never returned, gives
  // -1. A failed open returns 0.
  EXPECT_EQ(set->CloseProc(h), -1);
  EXPECT_EQ(set->TellProc(0xE0000FFFu), -1);
  EXPECT_EQ(set->OpenProc(Path("none").c_str(), 0, 1, 0), 0u);
}

}  // namespace
