// scratch_folder.h -- a fresh folder under /tmp for a game test, removed at the end, with the current
// directory put back as it was.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "support/temp_folder.h"

class ScratchFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.Make("tumblewick_test_"));
    root_ = folder_.path();
  }
  void TearDown() override {
    EXPECT_TRUE(folder_.Leave());
    EXPECT_TRUE(folder_.Remove());
  }
  test_support::TempFolder folder_;
  std::string root_;
};
