// scan_formatted.cpp -- reads numbers, strings and sets from a file one byte at a time, as the round maps need.
#include "engine/file/scan_formatted.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "engine/core/text.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/text_encoding.h"

namespace tervalo {
namespace {

// Caps the digits taken for one integer, and separately for each of a float's integer, fraction
// and exponent parts; reading stops at the cap and leaves the next digit in the file.
constexpr int MAX_DIGITS = 127;
// Capacity of a wide destination in UTF-16 units, terminator included: ToWide writes at most this
// many.
constexpr int MAX_WIDE = 1024;
// Any exponent beyond this already gives infinity or zero; clamping keeps the loop short.
constexpr int MAX_EXPONENT = 400;
// Width used when the format gives none; counting down from here never reaches 0 in practice.
constexpr int NO_WIDTH = 0x7FFFFFFF;

bool IsBlank(int c) { return c == ' ' || c == '\n' || c == '\r'; }

// Spins with Sleep(0) until the handle reports idle, so the byte is really present before it is
// used; false when no byte came.
bool ReadByte(FileHandle handle, int* c) {
  unsigned char byte = 0;
  const int got = ReadFileHandle(&byte, 1, 1, handle);
  while (CheckFileHandleIdle(handle) == 0) platform::Sleep(0);
  if (got <= 0) return false;
  *c = byte;
  return true;
}

// Moves the file position back by count bytes so the next read sees them again; used to give back
// the byte that ended a field.
void Unread(FileHandle handle, int count = 1) { SeekFileHandle(handle, -count, 1); }

// The 99 start value rejects any byte outside 0-9, a-f and A-F in every base; otherwise a digit at
// or above base is refused, e.g. '9' in base 8 gives -1 and 'b' in base 16 gives 11.
int DigitValue(int c, int base) {
  int v = 99;
  if (c >= '0' && c <= '9') v = c - '0';
  if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
  if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
  return v < base ? v : -1;
}

enum SizeModifier { SIZE_DEFAULT, SIZE_LONG, SIZE_SHORT, SIZE_64 };

// One parsed '%' directive: '*' suppression, width, size modifier and the conversion letter.
struct Conversion {
  bool suppress = false;
  int width = NO_WIDTH;
  SizeModifier size = SIZE_DEFAULT;
  char letter = 0;
};

// Skips white space before a field; false where the file ends first.
bool SkipToField(FileHandle h) {
  int eof = 0;
  SkipFileWhitespace(h, &eof);
  return eof == 0;
}

// Reads an integer; false when no digit came (the scan stops).
bool ScanInteger(FileHandle h, int base, bool automatic, int width, uint64_t* value) {
  int c;
  // Width counts every consumed byte, the sign and any "0x" included, so "%2d" on "-12" yields -1.
  if (!SkipToField(h) || !ReadByte(h, &c)) return false;
  bool negative = false;
  if (c == '-') {
    negative = true;
    if (--width == 0 || !ReadByte(h, &c)) return false;
  }
  uint64_t acc = 0;  // wraps rather than overflows; stores keep the low bits anyway
  int digits = 0;
  // With %i, "0x1F" goes '0' (base 8), 'x' (base 16), then "1F" for 31; only a lower-case 'x'
  // switches to hex, so "0X1F" gives 0 and leaves 'X' unread.
  if (automatic) {
    base = 10;
    if (c == '0') {
      digits = 1;  // a lone 0, or the first digit of an octal number
      base = 8;
      // A width of 1 or the file's end right after the '0' still counts as the number 0.
      if (--width == 0 || !ReadByte(h, &c)) {
        *value = 0;
        return true;
      }
      if (c == 'x') {
        base = 16;
        digits = 0;
        if (--width == 0 || !ReadByte(h, &c)) return false;
      }
    }
  }
  for (;;) {
    const int d = DigitValue(c, base);
    if (d < 0) {
      // The byte that is not a digit is given back so the next directive or literal sees it.
      Unread(h);
      break;
    }
    acc = acc * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    ++digits;
    if (--width == 0 || digits >= MAX_DIGITS || !ReadByte(h, &c)) break;
  }
  // A lone '-', or "0x" with no hex digit after it, fails the field and ends the scan.
  if (digits == 0) return false;
  *value = negative ? ~acc + 1 : acc;
  return true;
}

bool ScanFloat(FileHandle h, int width, double* value) {
  int c;
  if (!SkipToField(h) || !ReadByte(h, &c)) return false;
  bool negative = false;
  if (c == '-') {
    negative = true;
    if (--width == 0 || !ReadByte(h, &c)) return false;
  }
  // part moves only forward: '.' is accepted only in the integer part, and 'e' or 'E' only before
  // the exponent, so a second '.' or 'e' ends the number.
  int part = 0;  // 0 integer, 1 fraction, 2 exponent
  int counts[3] = {0, 0, 0};
  bool after_e = false;
  bool exponent_negative = false;
  double integer = 0.0, fraction = 0.0, scale = 0.1;
  int exponent = 0;
  for (;;) {
    bool take = true;
    bool is_e = false;
    if (c >= '0' && c <= '9') {
      // A digit past the cap ends the number instead of being skipped.
      if (counts[part] >= MAX_DIGITS) {
        take = false;
      } else {
        ++counts[part];
        const int d = c - '0';
        if (part == 0) integer = integer * 10.0 + d;
        if (part == 1) {
          fraction += d * scale;
          scale *= 0.1;
        }
        // Once the exponent passes the clamp it stops growing, which keeps the int from
        // overflowing on long exponent strings.
        if (part == 2 && exponent <= MAX_EXPONENT) exponent = exponent * 10 + d;
      }
    } else if (c == '.' && part == 0) {
      part = 1;
    } else if ((c == 'e' || c == 'E') && part < 2) {
      part = 2;
      is_e = true;
    } else if ((c == '-' || c == '+') && after_e) {
      exponent_negative = c == '-';
    } else {
      take = false;
    }
    if (!take) {
      Unread(h);
      break;
    }
    after_e = is_e;
    if (--width == 0 || !ReadByte(h, &c)) break;
  }
  // At least one mantissa digit is required: "e5" or "." alone fails; "1e" with no exponent digits
  // reads as 1.
  if (counts[0] == 0 && counts[1] == 0) return false;
  if (exponent > MAX_EXPONENT) exponent = MAX_EXPONENT;
  double v = integer + fraction;
  // Scales by repeated multiplication, e.g. "-1.5e2": 1 + 0.5 = 1.5, times 10 twice gives 150,
  // then negated to -150.
  for (int i = 0; i < exponent; ++i) v *= exponent_negative ? 0.1 : 10.0;
  *value = negative ? -v : v;
  return true;
}

// UTF-16 from engine text, for the wide conversions.
int ToWide(const std::string& bytes, uint16_t* out) {
  // Engine text goes to UTF-8 first; each lead byte's high bits give the sequence length, and
  // continuation bytes add 6 bits each.
  const std::string utf8 = platform::EngineTextToUtf8(bytes.c_str());
  int n = 0;
  for (size_t i = 0; i < utf8.size() && n < MAX_WIDE - 1;) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    uint32_t cp = b;
    size_t len = 1;
    if (b >= 0xF0) { cp = b & 0x07; len = 4; }
    else if (b >= 0xE0) { cp = b & 0x0F; len = 3; }
    else if (b >= 0xC0) { cp = b & 0x1F; len = 2; }
    for (size_t k = 1; k < len && i + k < utf8.size(); ++k) cp = (cp << 6) | (utf8[i + k] & 0x3F);
    i += len;
    // Code points from 0x10000 up become a surrogate pair, e.g. U+1F600: 0xF600 >> 10 = 0x3D gives
    // 0xD83D and 0xF600 & 0x3FF gives 0xDE00; a pair that would not fit before the terminator is
    // dropped.
    if (cp >= 0x10000 && n < MAX_WIDE - 2) {
      cp -= 0x10000;
      out[n++] = static_cast<uint16_t>(0xD800 + (cp >> 10));
      out[n++] = static_cast<uint16_t>(0xDC00 + (cp & 0x3FF));
    } else if (cp < 0x10000) {
      out[n++] = static_cast<uint16_t>(cp);
    }
  }
  out[n] = 0;
  return n;
}

void StoreText(const std::string& bytes, bool wide, void* destination) {
  if (wide) {
    ToWide(bytes, static_cast<uint16_t*>(destination));
    return;
  }
  // Copies the terminating NUL too, so the destination needs size + 1 bytes.
  std::memcpy(destination, bytes.c_str(), bytes.size() + 1);
}

// The members of a '[' set: single bytes and double-byte pairs.
struct ByteSet {
  bool single[256] = {};
  std::string pairs;  // two bytes per member
  bool negate = false;
  bool Contains(int first, int second) const {
    // A single byte is a table lookup; a double-byte character is found by a linear search of the
    // stored pairs.
    if (second < 0) return single[first];
    for (size_t i = 0; i + 1 < pairs.size(); i += 2) {
      if (static_cast<unsigned char>(pairs[i]) == first && static_cast<unsigned char>(pairs[i + 1]) == second) return true;
    }
    return false;
  }
};

// Parses the set after '['; false when the format ends inside it.
bool ParseSet(const char** format, ByteSet* set) {
  const char* p = *format;
  // '^' right after '[' inverts the set; a ']' in first place closes it at once, giving an empty
  // set.
  if (*p == '^') {
    set->negate = true;
    ++p;
  }
  int previous = -1;  // the last single member, which a following '-' may start a range from
  bool after_range = false;
  for (;;) {
    if (*p == '\0') return false;
    if (*p == ']') {
      *format = p + 1;
      return true;
    }
    // A lead byte and its trail byte join the set as one pair and cannot start or end a range.
    if (IsLeadByte(p, g_CharSetIndex) != 0 && p[1] != '\0') {
      set->pairs.append(p, 2);
      p += 2;
      previous = -1;
      after_range = false;
      continue;
    }
    const auto c = static_cast<unsigned char>(*p);
    // A '-' forms a range only between two single bytes, not after another range and not as the
    // last member; otherwise it is a plain member. "z-a" is taken as a-z.
    if (c == '-' && previous >= 0 && !after_range && p[1] != ']' && p[1] != '\0') {
      const auto end = static_cast<unsigned char>(p[1]);
      const int lo = previous < end ? previous : end;
      const int hi = previous < end ? end : previous;
      for (int b = lo; b <= hi; ++b) set->single[b] = true;
      p += 2;
      after_range = true;
      previous = -1;
      continue;
    }
    set->single[c] = true;
    previous = c;
    after_range = false;
    ++p;
  }
}

}  // namespace

void SkipFileWhitespace(FileHandle handle, int* end_of_file) {
  if (end_of_file != nullptr) *end_of_file = 0;
  int c;
  for (;;) {
    // The end of the file is reported through the flag, not as an error.
    if (!ReadByte(handle, &c)) {
      if (end_of_file != nullptr) *end_of_file = 1;
      return;
    }
    if (!IsBlank(c)) {
      Unread(handle);
      return;
    }
  }
}

int ScanFileFormatted(FileHandle handle, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int result = ScanFileFormattedV(handle, format, args);
  va_end(args);
  return result;
}

int ScanFileFormattedV(FileHandle h, const char* format, va_list args) {
  // -1 before any work when the file is already at its end.
  if (CheckFileHandleEnd(h) != 0) return -1;
  int assigned = 0;
  const char* p = format;
  while (*p != '\0') {
    if (CheckFileHandleEnd(h) != 0) break;
    // Any run of blanks in the format skips any run of ' ', '\n' and '\r' in the file; reaching
    // the end there ends the scan.
    if (IsBlank(*p)) {
      while (IsBlank(*p)) ++p;
      if (!SkipToField(h)) break;
      continue;
    }
    if (*p != '%' || p[1] == '%') {
      // A literal run ("%%" matches one '%'); a difference ends the run, not the scan.
      const char* run_end = p;
      // For "%%" only the first '%' is compared (the loop breaks at the second); a mismatched byte
      // stays consumed.
      if (*p == '%') {
        run_end = p + 2;
      } else {
        while (*run_end != '\0' && !IsBlank(*run_end) && *run_end != '%') ++run_end;
      }
      for (const char* q = p; q < run_end; ++q) {
        if (*p == '%' && q == p + 1) break;
        int c;
        if (!ReadByte(h, &c) || c != static_cast<unsigned char>(*q)) break;
      }
      p = run_end;
      continue;
    }

    Conversion conv;
    ++p;
    if (*p == '*') {
      conv.suppress = true;
      ++p;
    }
    if (*p >= '0' && *p <= '9') {
      int width = 0;
      while (*p >= '0' && *p <= '9') {
        // The clamp keeps a long width string from overflowing; an explicit width of 0 ends the
        // scan.
        if (width < 100000000) width = width * 10 + (*p - '0');
        ++p;
      }
      if (width == 0) break;
      conv.width = width;
    }
    // 'l' and 'H' mean long, 'h' and 'L' short, "I64" 64 bits; long changes only float stores, and
    // integers with it still store as int.
    if (*p == 'l' || *p == 'H') {
      conv.size = SIZE_LONG;
      ++p;
    } else if (*p == 'h' || *p == 'L') {
      conv.size = SIZE_SHORT;
      ++p;
    } else if (p[0] == 'I' && p[1] == '6' && p[2] == '4') {
      conv.size = SIZE_64;
      p += 3;
    }
    if (*p == '\0') break;
    conv.letter = *p++;

    bool stop = false;
    switch (conv.letter) {
      case 'd': case 'D': case 'u': case 'U': case 'i': case 'I': case 'o': case 'O': case 'x': case 'X': {
        const char l = conv.letter;
        const int base = (l == 'o' || l == 'O') ? 8 : (l == 'x' || l == 'X') ? 16 : 10;
        uint64_t value = 0;
        if (!ScanInteger(h, base, l == 'i' || l == 'I', conv.width, &value)) {
          stop = true;
          break;
        }
        if (conv.suppress) break;
        if (conv.size == SIZE_SHORT) {
          *va_arg(args, int16_t*) = static_cast<int16_t>(value);
        } else if (conv.size == SIZE_64) {
          // A 64-bit value is stored as two 32-bit words, low word first.
          uint32_t* words = va_arg(args, uint32_t*);
          words[0] = static_cast<uint32_t>(value);
          words[1] = static_cast<uint32_t>(value >> 32);
        } else {
          *va_arg(args, int*) = static_cast<int>(static_cast<uint32_t>(value));
        }
        ++assigned;
        break;
      }
      case 'f': case 'F': case 'g': case 'G': {
        double value = 0.0;
        if (!ScanFloat(h, conv.width, &value)) {
          stop = true;
          break;
        }
        if (conv.suppress) break;
        if (conv.size == SIZE_LONG) {
          *va_arg(args, double*) = value;
        } else {
          *va_arg(args, float*) = static_cast<float>(value);
        }
        ++assigned;
        break;
      }
      case 'c': case 'C': {
        // %c reads width bytes, default 1, with no blank skipping; bytes from the first NUL on are
        // dropped, and a file that ends early yields fewer bytes.
        const int width = conv.width == NO_WIDTH ? 1 : conv.width;
        std::string bytes;
        bool nul_seen = false;
        int c;
        for (int i = 0; i < width && ReadByte(h, &c); ++i) {
          if (c == 0) nul_seen = true;
          if (!nul_seen) bytes += static_cast<char>(c);
        }
        if (conv.suppress) break;
        StoreText(bytes, conv.letter == 'C', va_arg(args, void*));
        ++assigned;
        break;
      }
      case 's': case 'S': {
        if (!SkipToField(h)) {
          stop = true;
          break;
        }
        std::string bytes;
        int c;
        // A lead byte pulls in its trail byte only when the width leaves room for it.
        while (static_cast<int>(bytes.size()) < conv.width && ReadByte(h, &c)) {
          if (IsBlank(c)) {
            Unread(h);
            break;
          }
          bytes += static_cast<char>(c);
          const char lead = static_cast<char>(c);
          if (IsLeadByte(&lead, g_CharSetIndex) != 0 && static_cast<int>(bytes.size()) < conv.width) {
            if (!ReadByte(h, &c)) break;
            bytes += static_cast<char>(c);
          }
        }
        if (conv.suppress) break;
        StoreText(bytes, conv.letter == 'S', va_arg(args, void*));
        ++assigned;
        break;
      }
      case '[': {
        ByteSet set;
        // A size modifier before '[' ends the scan; unlike %c, the set conversion skips leading
        // blanks first.
        if (conv.size != SIZE_DEFAULT || !ParseSet(&p, &set)) {
          stop = true;
          break;
        }
        if (!SkipToField(h)) {
          stop = true;
          break;
        }
        std::string bytes;
        int c;
        while (static_cast<int>(bytes.size()) < conv.width && ReadByte(h, &c)) {
          const char lead = static_cast<char>(c);
          int second = -1;
          int taken = 1;
          // When no trail byte follows a lead byte, second stays -1 and the lead is tested as a
          // single byte.
          if (IsLeadByte(&lead, g_CharSetIndex) != 0 && ReadByte(h, &second)) taken = 2;
          const bool fits = static_cast<int>(bytes.size()) + taken <= conv.width;
          // A character that would overrun the width or fails the set test is given back whole,
          // both bytes of a pair.
          if (!fits || set.Contains(c, second) == set.negate) {
            Unread(h, taken);
            break;
          }
          bytes += static_cast<char>(c);
          if (taken == 2) bytes += static_cast<char>(second);
        }
        if (conv.suppress) break;
        StoreText(bytes, false, va_arg(args, void*));
        ++assigned;
        break;
      }
      default:
        break;  // an unknown letter stores nothing and takes no argument
    }
    if (stop) break;
  }
  // -1 only when the file ended with nothing assigned; otherwise the count of stored values.
  if (CheckFileHandleEnd(h) != 0 && assigned == 0) return -1;
  return assigned;
}

}  // namespace tervalo
