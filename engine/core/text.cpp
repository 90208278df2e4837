// text.cpp -- the engine-wide character set, its lead-byte test and the byte-string helpers that use it.
#include "engine/core/text.h"

#include <cstring>

namespace tervalo {

int g_CharSetIndex = CHARSET_DEFAULT;
int g_CharSetCodePage = 0;

// For Hangeul, Big5 and GB2312 any byte of 0x80 or above leads; every other index uses the ranges
// 0x81 to 0x9F and 0xE0 to 0xFC.
int IsLeadByte(const void* byte, int charset_index) {
  unsigned value = *static_cast<const unsigned char*>(byte);
  if (charset_index == CHARSET_HANGEUL || charset_index == CHARSET_BIG5 || charset_index == CHARSET_GB2312) {
    return value >= 0x80 ? 1 : 0;
  }
  return ((value >= 0x81 && value <= 0x9F) || (value >= 0xE0 && value <= 0xFC)) ? 1 : 0;
}

// Returns 0 for a single-byte character, 1 for a lead byte and 2 for a trail byte. For a, lead,
// trail: position 0 gives 0, 1 gives 1, 2 gives 2, and 3 gives -1.
int ClassifyCharBytePosition(const char* text, int position, int charset_index) {
  for (int i = 0; text[i] != '\0';) {
    if (IsLeadByte(text + i, charset_index)) {
      if (i == position) return 1;
      if (i + 1 == position) return 2;
      if (text[i + 1] == '\0') break;  // a lone lead byte ends the text
      i += 2;
    } else {
      if (i == position) return 0;
      i += 1;
    }
  }
  return -1;
}

void CopyString(char* destination, const char* source) {
  while ((*destination++ = *source++) != '\0') {
  }
}

// At most count bytes are copied and a terminator always follows, so destination needs count + 1
// bytes.
void CopyStringN(char* destination, const char* source, int count) {
  int i = 0;
  for (; i < count && source[i] != '\0'; ++i) destination[i] = source[i];
  destination[i] = '\0';
}

// Both bytes of a double-byte character are stepped over, so a trail byte equal to value never
// matches; a search for '\0' returns null.
char* FindCharInString(const char* text, int value) {
  const char wanted = static_cast<char>(value);
  for (const char* p = text; *p != '\0';) {
    if (IsLeadByte(p, g_CharSetIndex)) {
      if (p[1] == '\0') break;
      p += 2;
      continue;
    }
    if (*p == wanted) return const_cast<char*>(p);
    ++p;
  }
  return nullptr;
}

// No ordering: 0 when equal, 1 otherwise.
int CompareStrings(const char* a, const char* b) { return std::strcmp(a, b) == 0 ? 0 : 1; }

void UpperCaseString(char* text) {
  for (char* p = text; *p != '\0';) {
    if (IsLeadByte(p, g_CharSetIndex)) {
      if (p[1] == '\0') break;
      p += 2;
      continue;
    }
    if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 0x20);
    ++p;
  }
}

// Raw bytes are compared even past a terminator, so both need count readable bytes; a negative
// count counts as unequal.
int CompareStringsN(const char* a, const char* b, int count) {
  if (count < 0) return 1;
  if (count == 0) return 0;
  return std::memcmp(a, b, static_cast<size_t>(count)) == 0 ? 0 : 1;
}

}  // namespace tervalo
