// files_test.cpp -- the kernel file stand-in: name lookup without case, file times, directory sizes, sharing.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/kernel/files.h"
#include "support/temp_folder.h"

using namespace tervalo::platform;

namespace {

TEST(KernelFiles, FileTimesBecomeCalendarFields) {
  // 2000-02-29 12:34:56.789 UTC.
  const FileTime t = UnixTimeToFileTime(951827696, 789000000);
  SystemTime st{};
  ASSERT_NE(FileTimeToSystemTime(t, &st), 0);
  EXPECT_EQ(st.year, 2000);
  EXPECT_EQ(st.month, 2);
  EXPECT_EQ(st.day, 29);
  EXPECT_EQ(st.hour, 12);
  EXPECT_EQ(st.minute, 34);
  EXPECT_EQ(st.second, 56);
  EXPECT_EQ(st.milliseconds, 789);
  const char* old = getenv("TZ");
  std::string saved = old != nullptr ? old : "";
  // The POSIX TZ value JST-9 is nine hours east of UTC with no daylight saving. tzset makes the C
  // library pick it up before the conversion.
  setenv("TZ", "JST-9", 1);
  tzset();
  FileTime local = 0;
  ASSERT_NE(FileTimeToLocalFileTime(t, &local), 0);
  // FileTime counts 100-ns units, so nine hours is 9 * 3600 * 10^7.
  EXPECT_EQ(local - t, 9ull * 3600 * 10000000);
  // The caller's TZ is put back, or removed if it was unset, so later tests see the same local
  // time as before.
  if (old != nullptr) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

// The lookup keeps a settled folder's listing between calls: whatever changes the folder afterwards, even
// within the file system's clock tick, the next lookup sees it.
TEST(KernelFiles, AKeptFolderListingSeesEveryLaterChange) {
  // Each case changes a folder whose listing is already kept, then looks up an upper-case name.
  // `expected` is the exact spelling on disk.
  struct Case {
    const char* name;
    std::function<void(const std::string& folder)> change;
    const char* look_for;
    const char* expected;  // null: not found
  };
  // Opening with "wb" and closing at once creates an empty file, or empties an existing one.
  auto touch = [](const std::string& path) { std::fclose(std::fopen(path.c_str(), "wb")); };
  const Case cases[] = {
      {"added", [&](const std::string& f) { touch(f + "/Other.KRA"); }, "OTHER.KRA", "Other.KRA"},
      {"removed", [](const std::string& f) { unlink((f + "/Data.Kra").c_str()); }, "DATA.KRA", nullptr},
      {"renamed", [](const std::string& f) { rename((f + "/Data.Kra").c_str(), (f + "/Data.kra").c_str()); },
       "DATA.KRA", "Data.kra"},
      {"folder replaced", [&](const std::string& f) {
         // The folder is moved aside and a new one made at the same path, so the path stays the
         // same while its contents differ.
         rename(f.c_str(), (f + ".old").c_str());
         mkdir(f.c_str(), 0700);
         touch(f + "/DATA.kra");
       }, "DATA.KRA", "DATA.kra"},
  };
  test_support::TempFolder scratch;
  ASSERT_TRUE(scratch.Make("tervalo_listing_"));
  std::vector<std::string> folders;
  // Each case gets its own folder, so one case's change cannot disturb another's kept listing.
  for (size_t i = 0; i < std::size(cases); ++i) {
    folders.push_back(scratch.path() + "/" + std::to_string(i));
    ASSERT_EQ(mkdir(folders.back().c_str(), 0700), 0);
    touch(folders.back() + "/Data.Kra");
  }
  // Older than any clock tick, so each listing is kept.
  timespec settle{0, 300 * 1000000L};
  nanosleep(&settle, nullptr);
  char found[260];
  for (const std::string& folder : folders)
    ASSERT_NE(FindNameInFolderNoCase(folder.c_str(), "DATA.KRA", found, sizeof found), 0);
  for (size_t i = 0; i < folders.size(); ++i) {
    const Case& c = cases[i];
    c.change(folders[i]);
    // The lookup comes right after the change, possibly within the same file-system time step.
    int got = FindNameInFolderNoCase(folders[i].c_str(), c.look_for, found, sizeof found);
    if (c.expected == nullptr) {
      EXPECT_EQ(got, 0) << c.name;
    } else {
      ASSERT_NE(got, 0) << c.name;
      EXPECT_STREQ(found, c.expected) << c.name;
    }
  }
  scratch.Remove();
}

// A listing is kept only once the folder's change times are older than any step its file system stamps
// them to, so that a change within the same step cannot hide behind an unchanged time.
TEST(KernelFiles, FolderListingsAreKeptOnlyForFoldersStillLongerThanTheirTimeStep) {
  const timespec began{1000000, 500000000};  // 1000000.5 s
  // This gives a time `ms` before `began`. With whole_second the nanoseconds are cut, like a file
  // system that stamps whole seconds: ago(1000, true) is 999999.0 s, which is 1.5 s before
  // `began`.
  auto ago = [&](int64_t ms, bool whole_second) {
    int64_t ns = int64_t{began.tv_sec} * 1000000000LL + began.tv_nsec - ms * 1000000LL;
    timespec t{static_cast<time_t>(ns / 1000000000LL), static_cast<long>(ns % 1000000000LL)};
    if (whole_second) t.tv_nsec = 0;
    return t;
  };
  struct Case {
    const char* name;
    timespec modified, changed;
    bool kept;
  } cases[] = {
      {"both changed 60 ms ago", ago(60, false), ago(60, false), true},
      {"changed 10 ms ago", ago(60, false), ago(10, false), false},
      {"modified 10 ms ago", ago(10, false), ago(60, false), false},
      {"changed as the listing began", ago(0, false), ago(0, false), false},
      {"whole seconds, 1.5 s ago", ago(1000, true), ago(1000, true), false},
      {"whole seconds, 3.5 s ago", ago(3000, true), ago(3000, true), true},
      {"whole-second modification 1.5 s ago beside a fine change time", ago(1000, true), ago(900, false), false},
  };
  // Both fine-grained times 60 ms old are kept, and whole-second times 3.5 s old are kept. The 10
  // ms, 0 ms and 1.5 s whole-second cases are not kept, nor is a whole-second modification beside
  // a fine change time.
  for (const Case& c : cases) EXPECT_EQ(FolderListingSettled(c.modified, c.changed, began), c.kept) << c.name;
}

TEST(KernelFiles, NamesFoundWithoutRegardToCaseAndSharingKept) {
  test_support::TempFolder scratch;
  ASSERT_TRUE(scratch.Make("tervalo_kernel_"));
  const char* folder = scratch.path().c_str();
  const std::string path = scratch.path() + "/Data.Kra";
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("x", f);
  std::fclose(f);
  char found[260];
  // The lookup ignores case but writes back the name as it is spelled on disk.
  ASSERT_NE(FindNameInFolderNoCase(folder, "DATA.KRA", found, sizeof found), 0);
  EXPECT_STREQ(found, "Data.Kra");
  // Only a whole name matches; a prefix of it does not.
  EXPECT_EQ(FindNameInFolderNoCase(folder, "DATA.KR", found, sizeof found), 0);
  // A 4-byte buffer cannot hold "Data.Kra" and its terminator, so the lookup reports not found.
  EXPECT_EQ(FindNameInFolderNoCase(folder, "DATA.KRA", found, 4), 0);  // too small for the name

  // A handle opened with FILE_SHARE_NONE blocks any other open of the file, even a shared read,
  // until it is closed.
  KernelFile held = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_NONE, OPEN_EXISTING);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  CloseHandle(held);
  KernelFile a = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  EXPECT_NE(a, INVALID_HANDLE_VALUE);
  // The reverse also holds: an exclusive open fails while a shared handle is still open.
  EXPECT_EQ(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_NONE, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  CloseHandle(a);
  // CREATE_NEW fails when the file already exists.
  EXPECT_EQ(CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_NONE, CREATE_NEW), INVALID_HANDLE_VALUE);  // exists
  // A folder path does not open as a file.
  EXPECT_EQ(CreateFileA(folder, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);  // a folder
  std::system((std::string("rm -rf ") + folder).c_str());
}

TEST(KernelFiles, CurrentDirectoryReportsTheSizeItNeeds) {
  char* cwd = getcwd(nullptr, 0);
  const std::string expected = cwd;
  free(cwd);
  char small[2];
  // When the buffer is too small, the size needed including the terminator is returned. On success
  // the length without the terminator is returned.
  EXPECT_EQ(GetCurrentDirectoryA(sizeof small, small), expected.size() + 1);
  char big[4096];
  EXPECT_EQ(GetCurrentDirectoryA(sizeof big, big), expected.size());
  EXPECT_EQ(std::string(big), expected);
}

}  // namespace
