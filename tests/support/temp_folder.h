// temp_folder.h -- a fresh folder under /tmp for one test: entered if asked, left for the directory the test
// started in, and removed with everything in it.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace test_support {

class TempFolder {
 public:
  // Makes /tmp/<prefix>XXXXXX and remembers the current directory; false when either fails.
  bool Make(const char* prefix) {
    std::string pattern = std::string("/tmp/") + prefix + "XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr || getcwd(saved_, sizeof saved_) == nullptr) return false;
    path_ = pattern;
    return true;
  }
  bool Enter() const { return chdir(path_.c_str()) == 0; }
  bool Leave() const { return chdir(saved_) == 0; }
  bool Remove() const { return std::system(("rm -rf '" + path_ + "'").c_str()) == 0; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  char saved_[4096] = {};
};

}  // namespace test_support
