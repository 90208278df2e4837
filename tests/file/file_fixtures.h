// file_fixtures.h -- scratch folders and files for the file-layer tests, made and removed by each test.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/kernel/text_encoding.h"
#include "support/temp_folder.h"

namespace file_test {

// A fresh folder under the temporary folder, removed with everything in it afterwards.
class ScratchFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.Make("tervalo_file_"));
    root_ = folder_.path();
  }
  void TearDown() override { ASSERT_TRUE(folder_.Remove()); }

  // relative is in engine bytes (CP932); folders on the way are made.
  std::string Write(const std::string& relative, const std::string& bytes) {
    std::string path = root_ + "/" + relative;
    std::string utf8 = tervalo::platform::EngineTextToUtf8(path.c_str());
    for (char& c : utf8) {
      if (c == '\\') c = '/';
    }
    for (size_t i = root_.size() + 1; i < utf8.size(); ++i) {
      if (utf8[i] == '/') mkdir(utf8.substr(0, i).c_str(), 0755);
    }
    FILE* f = std::fopen(utf8.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (f != nullptr) {
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
    return path;
  }

  std::string Path(const std::string& relative) const { return root_ + "/" + relative; }

  test_support::TempFolder folder_;
  std::string root_;
};

// Keeps the process's current directory for a test and puts it back.
class CurrentDirectory {
 public:
  explicit CurrentDirectory(const std::string& folder) {
    char* old = getcwd(nullptr, 0);
    saved_ = old;
    free(old);
    EXPECT_EQ(chdir(tervalo::platform::EngineTextToUtf8(folder.c_str()).c_str()), 0);
  }
  ~CurrentDirectory() { EXPECT_EQ(chdir(saved_.c_str()), 0); }

 private:
  std::string saved_;
};

}  // namespace file_test
