// number.cpp -- float and integer conversions, decimal parsing, number-to-text and 128-bit arithmetic.
#include <climits>
#include <cmath>

#include "engine/core/text.h"

namespace tervalo {

void SinCosFloat(float angle, float* sine, float* cosine) {
  long double a = angle;
  *sine = static_cast<float>(sinl(a));
  *cosine = static_cast<float>(cosl(a));
}

// The most negative int has no positive counterpart and stays as it is.
int AbsInt(int value) {
  if (value == INT_MIN) return INT_MIN;
  return value < 0 ? -value : value;
}

float AbsFloat(float value) { return value < 0.0f ? -value : value; }

namespace {
// Truncation toward zero; NaN and values outside the int range give INT_MIN, as the
// processor's truncating conversion does.
int TruncateToInt(double value) {
  if (!(value > -2147483649.0 && value < 2147483648.0)) return INT_MIN;
  return static_cast<int>(value);
}
}  // namespace

int FloatToInt(float value) { return TruncateToInt(static_cast<double>(value)); }

int DoubleToInt(double value) { return TruncateToInt(value); }

float SqrtFloat(float value) { return std::sqrt(value); }

int ZeroResultStub(...) { return 0; }

int ParseDecimalInt(const char* text) {
  const char* p = text;
  while (*p != '\0' && *p != '-' && !(*p >= '0' && *p <= '9')) {
    if (IsLeadByte(p, g_CharSetIndex)) {
      if (p[1] == '\0') return -1;
      p += 2;
    } else {
      ++p;
    }
  }
  if (*p == '\0') return -1;
  bool negative = false;
  if (*p == '-') {
    negative = true;
    ++p;
  }
  // Accumulates any run length in wrapping 32-bit arithmetic.
  uint32_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) value = value * 10u + static_cast<uint32_t>(*p - '0');
  if (negative) value = 0u - value;
  return static_cast<int>(value);
}

char* IntToText(int value, char* buffer, int base) {
  char* out = buffer;
  if (base < 2 || base > 36) {
    *out = '\0';
    return buffer;
  }
  if (value == 0) {
    out[0] = '0';
    out[1] = '\0';
    return buffer;
  }
  uint32_t magnitude = static_cast<uint32_t>(value);
  if (value < 0) {
    *out++ = '-';
    magnitude = 0u - magnitude;
  }
  char digits[33];
  int count = 0;
  while (magnitude != 0) {
    uint32_t digit = magnitude % static_cast<uint32_t>(base);
    digits[count++] = static_cast<char>(digit < 10 ? '0' + digit : 'a' + (digit - 10));
    magnitude /= static_cast<uint32_t>(base);
  }
  while (count > 0) *out++ = digits[--count];
  *out = '\0';
  return buffer;
}

namespace {
unsigned __int128 Load128(const uint32_t words[4]) {
  unsigned __int128 value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 32) | words[i];
  return value;
}
uint64_t Load64(const uint32_t words[2]) { return (static_cast<uint64_t>(words[1]) << 32) | words[0]; }
}  // namespace

void Multiply64To128(const uint32_t a[2], const uint32_t b[2], uint32_t result[4]) {
  unsigned __int128 product = static_cast<unsigned __int128>(Load64(a)) * Load64(b);
  for (int i = 0; i < 4; ++i) result[i] = static_cast<uint32_t>(product >> (32 * i));
}

// A zero divisor has no quotient; 0 is stored rather than trapping.
void Divide128By64(const uint32_t dividend[4], const uint32_t divisor[2], uint32_t quotient[2]) {
  uint64_t d = Load64(divisor);
  uint64_t q = d == 0 ? 0 : static_cast<uint64_t>(Load128(dividend) / d);
  quotient[0] = static_cast<uint32_t>(q);
  quotient[1] = static_cast<uint32_t>(q >> 32);
}

}  // namespace tervalo
