// file_bytes.h -- a file read whole (as text or bytes), and the engine's Log.txt in a folder asked for a text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace test_support {

// The bytes of a file (empty when it cannot be read).
inline std::string ReadFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::string text = ReadFileText(path);
  return std::vector<uint8_t>(text.begin(), text.end());
}

// The engine's log in a start folder; its texts are Shift-JIS, as are the tests' literals.
inline std::string ReadLogIn(const std::string& folder) { return ReadFileText(folder + "/Log.txt"); }

inline bool LogInHas(const std::string& folder, const std::string& text) {
  return ReadLogIn(folder).find(text) != std::string::npos;
}

// How many times the log in a start folder holds `text`.
inline size_t LogInCount(const std::string& folder, const std::string& text) {
  const std::string log = ReadLogIn(folder);
  size_t n = 0;
  for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
  return n;
}

}  // namespace test_support
