// arc_file_test.cpp -- archives standing in for folders: handles, the cache, the memo and searches.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "engine/core/tracked_memory.h"
#include "engine/file/arc_file.h"
#include "file_fixtures.h"
#include "kra_fixtures.h"

using namespace tervalo;
using file_test::File;

namespace {

// Each test runs with the scratch folder as the current directory, so relative paths resolve
// inside it; TearDown also drops unreferenced archives so none stays cached into the next test.
class ArcFile : public file_test::ScratchFolder {
 protected:
  void SetUp() override {
    ScratchFolder::SetUp();
    here_ = new file_test::CurrentDirectory(root_);
  }
  void TearDown() override {
    delete here_;
    ReleaseUnusedArchives();
    ScratchFolder::TearDown();
  }
  void WriteArchive(const std::string& name, const std::vector<KraWriteItem>& items, KraWriteOptions options = {}) {
    std::vector<uint8_t> image = file_test::MakeImage(items, options);
    Write(name, std::string(image.begin(), image.end()));
  }
  // Reads the whole file through the handle functions in 100-byte pieces; an open that returns 0
  // is reported as <missing>.
  std::string ReadAll(const char* path) {
    FileHandle h = OpenFileForRead(path, 0);
    if (h == 0) return "<missing>";
    std::string out;
    char buffer[100];
    int n;
    while ((n = ReadFileHandle(buffer, 1, sizeof buffer, h)) > 0) out.append(buffer, static_cast<size_t>(n));
    CloseFileHandle(h);
    return out;
  }
  // Finds the cache entry whose path ends with key_suffix, compared case by case, and returns its
  // count; -99 means no entry matched.
  int ReferenceCount(const char* key_suffix) {
    for (ArchiveCacheEntry* e : g_ArchiveCache.entries) {
      if (e == nullptr) continue;
      std::string path = e->path;
      if (path.size() >= std::strlen(key_suffix) && path.compare(path.size() - std::strlen(key_suffix), std::string::npos, key_suffix) == 0) {
        return e->reference_count;
      }
    }
    return -99;  // not cached
  }
  file_test::CurrentDirectory* here_ = nullptr;
};

// Data.Kra stands in for the folder data: names inside it match whatever their case or slash
// direction, and the plain files under data are no longer visible.
TEST_F(ArcFile, AnArchiveHidesItsFolder) {
  Write("data/images/title.png", "plain title");
  Write("data/images/only_plain.png", "plain only");
  Write("other/readme.txt", "plain readme");
  WriteArchive("Data.Kra", {File("images/title.png", "archived title"), File("sounds/jump.wav", "jump")});
  EXPECT_EQ(ReadAll("data/images/title.png"), "archived title");
  EXPECT_EQ(ReadAll("DATA\\IMAGES\\TITLE.PNG"), "archived title");
  EXPECT_EQ(ReadAll("data/sounds/jump.wav"), "jump");
  EXPECT_EQ(ReadAll("data/images/only_plain.png"), "<missing>");
  EXPECT_EQ(ReadAll("other/readme.txt"), "plain readme");
  // An absolute path with . and .. segments is normalised before its archive is looked up.
  EXPECT_EQ(ReadAll((root_ + "/data/./images/../sounds/jump.wav").c_str()), "jump");
  EXPECT_EQ(ReadAll("data"), "<missing>");  // the folder's own name, with nothing after it
}

TEST_F(ArcFile, NestedArchivesAndFilesBesideThem) {
  // An archive in a subfolder covers game/data; one at the top covers top.
  WriteArchive("game/data.kra", {File("a.txt", "outer a")});
  WriteArchive("top.kra", {File("b.txt", "top b")});
  EXPECT_EQ(ReadAll("game/data/a.txt"), "outer a");
  EXPECT_EQ(ReadAll("top/b.txt"), "top b");
  EXPECT_EQ(ReadAll("game/data/a.txt"), "outer a");  // back from the memo of another archive
}

TEST_F(ArcFile, HandlesNameSlotsAndTheTableIsBounded) {
  Write("plain.txt", "p");
  WriteArchive("data.kra", {File("x.txt", "x")});
  FileHandle first = OpenFileForRead("plain.txt", 0);
  FileHandle second = OpenFileForRead("data/x.txt", 0);
  EXPECT_EQ(first, FILE_HANDLE_TAG | 0u);
  EXPECT_EQ(second, FILE_HANDLE_TAG | 1u);
  std::vector<FileHandle> handles{first, second};
  // Fills the rest of the table: slots 2 to 511 alternate, even i opening the archived file.
  for (int i = 2; i < OPEN_FILE_TABLE_SIZE; ++i) handles.push_back(OpenFileForRead(i % 2 ? "plain.txt" : "data/x.txt", 0));
  EXPECT_EQ(handles.back(), FILE_HANDLE_TAG | 511u);
  EXPECT_EQ(OpenFileForRead("plain.txt", 0), 0u);  // the 513th
  // Each open archived file holds a reference: the second handle plus even i from 2 to 510, 1 +
  // 255 = 256.
  EXPECT_EQ(ReferenceCount("/DATA.KRA"), 256);
  for (FileHandle h : handles) EXPECT_EQ(CloseFileHandle(h), 0);
  // A handle already closed, a slot past the table and an untagged value are each refused with -1.
  EXPECT_EQ(CloseFileHandle(first), -1);
  EXPECT_EQ(TellFileHandle(FILE_HANDLE_TAG | 4000u), -1);
  EXPECT_EQ(ReadFileHandle(nullptr, 1, 1, 0x12345678u), -1);
  // Unreferenced archives stay open until released.
  EXPECT_EQ(ReferenceCount("/DATA.KRA"), 0);
  ReleaseUnusedArchives();
  EXPECT_EQ(ReferenceCount("/DATA.KRA"), -99);
  EXPECT_EQ(ReadAll("data/x.txt"), "x");  // the memo reopens it
}

// Reading three 4-byte elements from 10 bytes returns 2 whole elements and leaves the position at
// 8, the partial third not taken; plain and archived files behave alike.
TEST_F(ArcFile, PartialElementsFollowOneRule) {
  Write("ten.bin", "0123456789");
  WriteArchive("data.kra", {File("ten.bin", "0123456789")});
  for (const char* path : {"ten.bin", "data/ten.bin"}) {
    FileHandle h = OpenFileForRead(path, 0);
    ASSERT_NE(h, 0u);
    char out[12] = {};
    EXPECT_EQ(ReadFileHandle(out, 4, 3, h), 2) << path;
    EXPECT_EQ(TellFileHandle(h), 8) << path;
    EXPECT_EQ(CheckFileHandleEnd(h), 0);
    // One more element then reads 0 and only now does the end check report -1; the position stays
    // at 8.
    EXPECT_EQ(ReadFileHandle(out, 4, 1, h), 0) << path;
    EXPECT_EQ(CheckFileHandleEnd(h), -1) << path;
    EXPECT_EQ(TellFileHandle(h), 8) << path;
    // Origin 2 with offset 0 lands at the end, 10 bytes in.
    EXPECT_EQ(SeekFileHandle(h, 0, 2), 0);
    EXPECT_EQ(TellFileHandle(h), 10);  // the size, as the loaders measure it
    EXPECT_EQ(CheckFileHandleIdle(h), 1);
    CloseFileHandle(h);
  }
}

// The search under data/images goes into data.kra and lists only its entries.
TEST_F(ArcFile, SearchesGoIntoTheCoveringArchive) {
  Write("data/plain_only.png", "p");
  Write("loose/a.txt", "a");
  Write("loose/b.txt", "b");
  WriteArchive("data.kra", {File("images/t.png", "t"), File("images/u.png", "u"), File("maps/01.txt", "")});
  std::set<std::string> names;
  FileEntryInfo info{};
  int find = g_FileFunctionTable.FindFirstProc("data/images/*.png", &info);
  ASSERT_NE(find, -1);
  do names.insert(info.name);
  while (g_FileFunctionTable.FindNextProc(find, &info) == 0);
  EXPECT_EQ(g_FileFunctionTable.FindEndProc(find), 0);
  EXPECT_EQ(names, (std::set<std::string>{"t.png", "u.png"}));
  const int before = ReferenceCount("/DATA.KRA");
  // The archive has no png at its top and the plain file under data is hidden, so nothing matches;
  // the failed search leaves the archive's count as it was.
  EXPECT_EQ(g_FileFunctionTable.FindFirstProc("data/*.png", &info), -1);  // the plain file is hidden
  EXPECT_EQ(ReferenceCount("/DATA.KRA"), before);
  names.clear();
  // A folder with no covering archive is searched on disk.
  find = g_FileFunctionTable.FindFirstProc("loose/*.txt", &info);
  ASSERT_NE(find, -1);
  do names.insert(info.name);
  while (g_FileFunctionTable.FindNextProc(find, &info) == 0);
  g_FileFunctionTable.FindEndProc(find);
  EXPECT_EQ(names, (std::set<std::string>{"a.txt", "b.txt"}));
}

TEST_F(ArcFile, AFolderPackedByTheWriterStandsInForIt) {
  Write("src/images/title.png", file_test::Pattern(4000, 5));
  Write("src/ソフト/表.txt", "sjis");
  Write("src/maps/01.txt", "1 2 3");
  // The same folder packed as version 1 and version 4 reads back the same; releasing between
  // rounds keeps the previous archive from staying cached.
  for (int version : {1, 4}) {
    KraWriteOptions options;
    options.version = version;
    std::string error;
    ASSERT_TRUE(WriteKraArchive(Path("src").c_str(), Path("data.kra").c_str(), options, &error)) << error;
    EXPECT_EQ(ReadAll("data/images/title.png"), file_test::Pattern(4000, 5));
    EXPECT_EQ(ReadAll("data/ソフト/表.txt"), "sjis");
    EXPECT_EQ(ReadAll("data/maps/01.txt"), "1 2 3");
    ReleaseUnusedArchives();
  }
  std::string error;
  KraWriteOptions bad;
  bad.version = 5;
  // Version 5 is refused with a message in error.
  EXPECT_FALSE(WriteKraArchive(Path("src").c_str(), Path("x.kra").c_str(), bad, &error));
  EXPECT_FALSE(error.empty());
}

// Content that is not an archive does not hide the folder, so the plain file is served.
TEST_F(ArcFile, ACorruptArchiveIsLoggedAndTheFolderServes) {
  Write("data.kra", "this is no archive at all, only text");
  Write("data/x.txt", "plain x");
  EXPECT_EQ(ReadAll("data/x.txt"), "plain x");
}

TEST(FullPath, JoinsAndNormalises) {
  // Backslashes become slashes and doubled slashes collapse; . and a following .. resolve, ..
  // above the root stops at /, a trailing .. stays, case is kept, and a null path gives the base
  // without its trailing slash.
  struct Case {
    const char *path, *base, *expected;
  } cases[] = {{"data/a.png", "/work", "/work/data/a.png"},
               {"/a.png", "/work", "/a.png"},
               {"./a/../b", "/work", "/work/b"},
               {"a\\..", "/work", "/work/a/.."},
               {"..\\x", "/", "/x"},
               {"../../../x", "/work", "/x"},
               {"//server//share\\x", "/work", "/server/share/x"},
               {"Data\\ソフト\\x", "/Work/", "/Work/Data/ソフト/x"},
               {nullptr, "/work/", "/work"}};
  for (const Case& c : cases) {
    char out[260];
    EXPECT_EQ(MakeFullPath(c.path, out, c.base), 0);
    EXPECT_STREQ(out, c.expected) << (c.path ? c.path : "(null)");
  }
  char out[260];
  std::string huge = "/" + std::string(300, 'a');
  // A result past the 260-byte buffer fails with -1 and leaves out empty.
  EXPECT_EQ(MakeFullPath(huge.c_str(), out, "/"), -1);
  EXPECT_STREQ(out, "");
  char upper[256];
  // With the flag set to 1 the letters are upper-cased while the Japanese name passes through
  // unchanged.
  EXPECT_EQ(BuildFullPath("a/./b/../c", "/cur/ソフト", 1, upper, sizeof upper), 0);
  EXPECT_STREQ(upper, "/CUR/ソフト/A/C");
}

TEST(TempFile, IsNewEmptyAndWritable) {
  char path[260] = {};
  // MakeTempFile fills path with an absolute name under /tmp and opens a new, empty file there.
  platform::KernelFile f = MakeTempFile(path);
  ASSERT_NE(f, 0);
  EXPECT_EQ(path[0], '/');
  EXPECT_NE(std::strstr(path, "/tmp"), nullptr);
  EXPECT_EQ(platform::GetFileSize(f), 0);
  uint32_t written = 0;
  EXPECT_NE(platform::WriteFile(f, "abc", 3, &written), 0);
  EXPECT_EQ(written, 3u);
  platform::CloseHandle(f);
  EXPECT_NE(platform::DeleteFileA(path), 0);
}

TEST(StartDirectory, IsReadWhateverItsLength) {
  char* cwd = getcwd(nullptr, 0);
  std::string saved = cwd;
  free(cwd);
  // A folder deeper than the fixed buffers hold.
  std::string deep = "/tmp/tervalo_deep_start";
  // The finished path is 23 + 12 * 31 = 395 characters, longer than a 260-byte buffer.
  mkdir(deep.c_str(), 0755);
  for (int i = 0; i < 12; ++i) {
    deep.push_back('/');
    deep.append(30, static_cast<char>('a' + i));
    mkdir(deep.c_str(), 0755);
  }
  ASSERT_EQ(chdir(deep.c_str()), 0);
  // ReadFullStartDirectory records the current folder whatever its length, and after a chdir
  // elsewhere RestoreFullStartDirectory returns to it.
  EXPECT_EQ(std::string(ReadFullStartDirectory()), deep);
  ASSERT_EQ(chdir("/"), 0);
  RestoreFullStartDirectory();
  cwd = getcwd(nullptr, 0);
  EXPECT_EQ(std::string(cwd), deep);
  free(cwd);
  // The process's folder is restored before the tree is removed.
  ASSERT_EQ(chdir(saved.c_str()), 0);
  ASSERT_EQ(std::system("rm -rf /tmp/tervalo_deep_start"), 0);
}

}  // namespace
