// source_folder.h -- the repository root, where data/ is: from the environment, or from this file's own path.
#pragma once

#include <limits.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace test_support {

// A compiler cache with a base folder makes __FILE__ relative to the folder the test programs are built in,
// which is the folder they lie in; made absolute from there, it holds whatever directory the program runs in
// and whatever directory a test has entered.
inline std::string SourceFolder() {
  if (const char* dir = std::getenv("TERVALO_SOURCE_DIR")) return dir;
  std::string file = __FILE__;
  std::string root = file.substr(0, file.rfind("/tests/"));
  if (!root.empty() && root[0] == '/') return root;
  char program[PATH_MAX] = {};
  ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
  if (length <= 0) return root;
  std::string folder(program, static_cast<size_t>(length));
  return folder.substr(0, folder.rfind('/')) + "/" + root;
}

}  // namespace test_support
