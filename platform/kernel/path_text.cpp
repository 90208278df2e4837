// path_text.cpp -- iconv conversions between the engine's CP932 path bytes and UTF-8.
#include "platform/kernel/path_text.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

namespace tervalo::platform {
namespace {

bool Convert(const char* to, const char* from, const char* text, std::string* out) {
  out->clear();
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  size_t in_left = std::strlen(text);
  char* in = const_cast<char*>(text);
  bool ok = true;
  char chunk[256];
  while (in_left > 0) {
    char* dst = chunk;
    size_t out_left = sizeof chunk;
    size_t r = iconv(cd, &in, &in_left, &dst, &out_left);
    out->append(chunk, dst - chunk);
    if (r == static_cast<size_t>(-1) && errno != E2BIG) {
      ok = false;
      break;
    }
  }
  iconv_close(cd);
  return ok;
}

char FoldAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

bool EngineToSystemPath(const char* engine_path, std::string* system_path) {
  // In UTF-8 a 0x5C byte is always a backslash, so the separators are swapped after converting.
  if (!Convert("UTF-8", "CP932", engine_path, system_path)) return false;
  for (char& c : *system_path) {
    if (c == '\\') c = '/';
  }
  return true;
}

bool SystemToEngineText(const char* system_text, std::string* engine_text) {
  return Convert("CP932", "UTF-8", system_text, engine_text);
}

bool EqualNoCaseAscii(const char* a, const char* b) {
  for (;; ++a, ++b) {
    if (FoldAscii(*a) != FoldAscii(*b)) return false;
    if (*a == '\0') return true;
  }
}

}  // namespace tervalo::platform
