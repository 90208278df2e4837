// memory_stream_test.cpp -- memory streams and the table forwarders.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/tracked_memory.h"
#include "engine/file/arc_file.h"
#include "engine/file/file_table.h"

using namespace tervalo;

namespace {

const uint8_t kTen[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};

TEST(MemoryStream, WholeElementsOnlyThenEnd) {
  MemoryStream* s = OpenMemoryStream(kTen, 10);
  ASSERT_NE(s, nullptr);
  uint8_t out[16] = {};
  // A partial element is never returned, and the position moves by whole elements only.
  EXPECT_EQ(ReadMemoryStream(out, 4, 3, s), 2);  // 10 bytes hold two whole 4-byte elements
  EXPECT_EQ(std::memcmp(out, kTen, 8), 0);
  EXPECT_EQ(TellMemoryStream(s), 8);
  EXPECT_EQ(CheckMemoryStreamEnd(s), 0);
  // The partial element stays unread and the end is reported, as for plain files.
  std::memset(out, 0xEE, sizeof out);
  EXPECT_EQ(ReadMemoryStream(out, 4, 1, s), 0);
  EXPECT_EQ(out[0], 0xEE);
  // The end flag is set by a read that gets nothing; the earlier short read of 2 of 3 elements
  // left it clear.
  EXPECT_EQ(CheckMemoryStreamEnd(s), 1);
  EXPECT_EQ(TellMemoryStream(s), 8);
  // Smaller elements still get the last bytes.
  EXPECT_EQ(ReadMemoryStream(out, 1, 5, s), 2);
  EXPECT_EQ(out[0], 8);
  EXPECT_EQ(out[1], 9);
  EXPECT_EQ(CheckMemoryStreamEnd(s), 0);
  EXPECT_EQ(ReadMemoryStream(out, 1, 1, s), 0);
  EXPECT_EQ(CheckMemoryStreamEnd(s), 1);
  EXPECT_EQ(CloseMemoryStream(s), 0);
}

TEST(MemoryStream, SeeksClampAndClearTheEnd) {
  MemoryStream* s = OpenMemoryStream(kTen, 10);
  uint8_t out[10];
  struct Case {
    int offset, origin, expected;
  } cases[] = {{5, 2, 10}, {-3, 0, 0}, {4, 0, 4}, {-3, 1, 7}, {-20, 1, 0}, {-4, 2, 6}, {99, 0, 10}};
  for (const Case& c : cases) {
    ReadMemoryStream(out, 1, 10, s);
    ReadMemoryStream(out, 1, 10, s);
    ASSERT_EQ(CheckMemoryStreamEnd(s), 1);
    // Seeking returns 0 even when clamped and clears the end flag.
    EXPECT_EQ(SeekMemoryStream(s, c.offset, c.origin), 0);
    EXPECT_EQ(TellMemoryStream(s), c.expected) << c.offset << "," << c.origin;
    EXPECT_EQ(CheckMemoryStreamEnd(s), 0);
  }
  EXPECT_EQ(CheckMemoryStreamIdle(s), 1);
  CloseMemoryStream(s);
}

TEST(MemoryStream, StreamSetReachesTheStream) {
  const int blocks = GetTrackedMemoryBlockCount();
  // The reader copies the memory-stream table and calls through it, as other readers would.
  StreamReader reader{*GetMemoryStreamOps(), OpenMemoryStream(kTen, 10)};
  uint8_t out[3];
  EXPECT_EQ(reader.ops.ReadProc(out, 3, 1, reader.stream), 1);
  EXPECT_EQ(reader.ops.TellProc(reader.stream), 3);
  EXPECT_EQ(reader.ops.SeekProc(reader.stream, 0, 2), 0);
  EXPECT_EQ(reader.ops.ReadProc(out, 1, 1, reader.stream), 0);
  EXPECT_EQ(reader.ops.EndCheckProc(reader.stream), 1);
  EXPECT_EQ(reader.ops.IdleCheckProc(reader.stream), 1);
  EXPECT_EQ(reader.ops.CloseProc(reader.stream), 0);
  // The unchanged block count shows CloseProc freed what OpenMemoryStream took.
  EXPECT_EQ(GetTrackedMemoryBlockCount(), blocks);
}

// A caller's table, recording what the forwarders pass through.
struct Recorded {
  const char* path = nullptr;
  int async = -1;
  int origin = -1;
  unsigned size = 0, count = 0;
} g_recorded;

FileHandle FakeOpen(const char* path, int, int, int async) {
  g_recorded.path = path;
  g_recorded.async = async;
  return 77;
}
int FakeClose(FileHandle) { return 0; }
// Returning the handle plus one lets a tell of 78 prove the handle 77 reached the table.
int FakeTell(FileHandle h) { return static_cast<int>(h) + 1; }
int FakeSeek(FileHandle, int, int origin) {
  g_recorded.origin = origin;
  return 0;
}
int FakeRead(void*, unsigned size, unsigned count, FileHandle) {
  g_recorded.size = size;
  g_recorded.count = count;
  return 5;
}
int FakeEnd(FileHandle) { return -1; }
int FakeIdle(FileHandle) { return 1; }
int FakeSetDir(const char*) { return 0; }
int FakeGetDir(char* b) {
  b[0] = '\0';
  return 0;
}
int FakeFindFirst(const char*, FileEntryInfo*) { return -1; }
int FakeFindNext(int, FileEntryInfo*) { return -1; }
int FakeFindEnd(int) { return 0; }

TEST(FileFunctionTable, CallersTableServesForwardersAndFileStreams) {
  // Entries are positional and must follow the order of FileFunctionTable's fields.
  const FileFunctionTable fake = {FakeOpen,   FakeClose,  FakeTell,   FakeSeek,      FakeRead,     FakeEnd,
                                  FakeIdle,   FakeSetDir, FakeGetDir, FakeFindFirst, FakeFindNext, FakeFindEnd};
  InstallFileFunctionTable(&fake);
  // An async argument of 5 arrives as 1 and 0 stays 0, so the forwarder passes async as 0 or 1.
  EXPECT_EQ(OpenFileForRead("x.txt", 5), 77u);
  EXPECT_STREQ(g_recorded.path, "x.txt");
  EXPECT_EQ(g_recorded.async, 1);
  OpenFileForRead("x.txt", 0);
  EXPECT_EQ(g_recorded.async, 0);
  const StreamOps* ops = GetFileStreamOps();
  // The stream made from handle 77 sends its reads, tells, seeks and end checks to the installed
  // table.
  void* stream = FileHandleToStream(77);
  char buffer[8];
  EXPECT_EQ(ops->ReadProc(buffer, 2, 3, stream), 5);
  EXPECT_EQ(g_recorded.size, 2u);
  EXPECT_EQ(g_recorded.count, 3u);
  EXPECT_EQ(ops->TellProc(stream), 78);
  EXPECT_EQ(ops->SeekProc(stream, 0, 2), 0);
  EXPECT_EQ(g_recorded.origin, 2);
  EXPECT_EQ(ops->EndCheckProc(stream), -1);
  // Installing null restores the default table, whose entries are the arc file functions.
  InstallFileFunctionTable(nullptr);
  EXPECT_EQ(g_FileFunctionTable.OpenProc, &OpenArcFile);
  EXPECT_EQ(g_FileFunctionTable.FindEndProc, &EndArcFind);
}

}  // namespace
