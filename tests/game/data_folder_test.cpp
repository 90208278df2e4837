// data_folder_test.cpp -- where the game finds its data/ (the start directory, beside the program, its
// parent), and the one line it says when there is none or the title's pictures are missing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>

#include "game/data_folder.h"
#include "scratch_folder.h"

namespace {

using tumblewick::DataSearch;
using tumblewick::FindDataFolder;

class DataFolderTest : public ScratchFolderTest {
 protected:
  // Folders (and a data/ with the title's pictures) under the test's root.
  void MakeFolder(const std::string& relative) const { ASSERT_EQ(std::system(("mkdir -p '" + root_ + "/" + relative + "'").c_str()), 0); }
  void MakeData(const std::string& relative) const {
    MakeFolder(relative + "/data/images");
    const unsigned char png_signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    for (const char* name : {"title.png", "titlefont.png"}) {
      std::ofstream(root_ + "/" + relative + "/data/images/" + name, std::ios::binary)
          .write(reinterpret_cast<const char*>(png_signature), 8);
    }
  }
};

TEST_F(DataFolderTest, StartDirectoryThenBesideTheProgramThenItsParent) {
  struct Case {
    const char* name;
    const char* data_in;   // where data/ is made, or null
    const char* expected;  // the folder chosen, or null
  };
  const Case cases[] = {
      {"start directory", "start", "start"},
      {"beside the program", "game/bin", "game/bin"},
      {"the program's parent", "game", "game"},
      {"nowhere", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    MakeFolder("start");
    MakeFolder("game/bin");
    if (c.data_in != nullptr) MakeData(c.data_in);
    DataSearch search = FindDataFolder(root_ + "/start", root_ + "/game/bin/tumblewick");
    EXPECT_EQ(search.found, c.expected != nullptr ? root_ + "/" + c.expected : std::string());
    if (c.expected == nullptr) {
      const std::vector<std::string> looked = {root_ + "/start/data", root_ + "/game/bin/data", root_ + "/game/data"};
      EXPECT_EQ(search.looked, looked);
    }
  }
  // The start directory wins when both have data/; a file named data is no folder.
  MakeData("start");
  MakeData("game/bin");
  EXPECT_EQ(FindDataFolder(root_ + "/start", root_ + "/game/bin/tumblewick").found, root_ + "/start");
  MakeFolder("elsewhere");
  std::ofstream(root_ + "/elsewhere/data") << "not a folder";
  EXPECT_EQ(FindDataFolder(root_ + "/elsewhere", root_ + "/game/bin/tumblewick").found, root_ + "/game/bin");
}

// Entering: the folder found becomes the current directory; without data/ or without a title picture the
// game says one line on stderr, naming what it looked for and where.
TEST_F(DataFolderTest, EnteringSaysOneLineWhenSomethingIsMissing) {
  MakeFolder("start");
  MakeData("game");
  MakeFolder("game/bin");
  ASSERT_EQ(chdir((root_ + "/start").c_str()), 0);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(tumblewick::EnterDataFolder(root_ + "/game/bin/tumblewick"), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  char now[4096];
  ASSERT_NE(getcwd(now, sizeof now), nullptr);
  EXPECT_EQ(std::string(now), root_ + "/game");

  struct Case {
    const char* name;
    const char* removed;  // under the root
    const char* said;     // a part of the line
  };
  const Case cases[] = {
      {"no title font", "game/data/images/titlefont.png", "/game/data/images/titlefont.png"},
      {"no data at all", "game/data", "/start/data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(chdir((root_ + "/start").c_str()), 0);
    ASSERT_EQ(std::system(("rm -rf '" + root_ + "/" + c.removed + "'").c_str()), 0);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(tumblewick::EnterDataFolder(root_ + "/game/bin/tumblewick"), -1);
    std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  }
}

}  // namespace
