// source_folder.h -- the repository root, where data/ is: from the environment (a compiler cache makes
// __FILE__ relative), or from this file's own path.
#pragma once

#include <cstdlib>
#include <string>

namespace test_support {

inline std::string SourceFolder() {
  if (const char* dir = std::getenv("TERVALO_SOURCE_DIR")) return dir;
  std::string file = __FILE__;
  return file.substr(0, file.rfind("/tests/"));
}

}  // namespace test_support
