// text_encoding.cpp -- CP932 <-> UTF-8 through glibc iconv, with a pass-through for plain ASCII.
#include "platform/kernel/text_encoding.h"

#include <iconv.h>

#include <cstring>

namespace tervalo::platform {
namespace {

bool IsAscii(const char* text) {
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
    if (*p >= 0x80) return false;
  }
  return true;
}

// Whole-string conversion; on any failure the input comes back as it was.
std::string Convert(const char* text, const char* to, const char* from) {
  if (text == nullptr) return std::string();
  if (IsAscii(text)) return std::string(text);
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(text);
  size_t in_left = std::strlen(text);
  std::string out(in_left * 4 + 4, '\0');
  char* in = const_cast<char*>(text);
  char* out_ptr = out.data();
  size_t out_left = out.size();
  size_t result = iconv(cd, &in, &in_left, &out_ptr, &out_left);
  iconv_close(cd);
  if (result == static_cast<size_t>(-1) || in_left != 0) return std::string(text);
  out.resize(out.size() - out_left);
  return out;
}

}  // namespace

std::string EngineTextToUtf8(const char* text) { return Convert(text, "UTF-8", "CP932"); }

std::string Utf8ToEngineText(const char* utf8) { return Convert(utf8, "CP932", "UTF-8"); }

}  // namespace tervalo::platform
