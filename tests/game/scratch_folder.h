// scratch_folder.h -- a fresh folder under /tmp for a game test, removed at the end, with the current
// directory put back as it was.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

class ScratchFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tumblewick_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    ASSERT_NE(getcwd(saved_cwd_, sizeof saved_cwd_), nullptr);
  }
  void TearDown() override {
    EXPECT_EQ(chdir(saved_cwd_), 0);
    EXPECT_EQ(std::system(("rm -rf '" + root_ + "'").c_str()), 0);
  }
  std::string root_;
  char saved_cwd_[4096] = {};
};
