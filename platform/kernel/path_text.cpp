// path_text.cpp -- engine path bytes to system paths and back, over the shared CP932 <-> UTF-8 conversion.
#include "platform/kernel/path_text.h"

#include "platform/kernel/text_encoding.h"

namespace tervalo::platform {
namespace {

char FoldAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

bool EngineToSystemPath(const char* engine_path, std::string* system_path) {
  if (engine_path == nullptr) return false;
  // In UTF-8 a 0x5C byte is always a backslash, so the separators are swapped after converting.
  *system_path = EngineTextToUtf8(engine_path);
  for (char& c : *system_path) {
    if (c == '\\') c = '/';
  }
  return true;
}

bool SystemToEngineText(const char* system_text, std::string* engine_text) {
  if (system_text == nullptr) return false;
  *engine_text = Utf8ToEngineText(system_text);
  return true;
}

bool EqualNoCaseAscii(const char* a, const char* b) {
  for (;; ++a, ++b) {
    if (FoldAscii(*a) != FoldAscii(*b)) return false;
    if (*a == '\0') return true;
  }
}

}  // namespace tervalo::platform
