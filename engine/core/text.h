// text.h -- byte-string, byte-block and number helpers that respect double-byte characters.
#pragma once

#include <cstdint>

namespace tervalo {

enum CharSet {
  CHARSET_DEFAULT = 0,
  CHARSET_SHIFTJIS = 1,
  CHARSET_HANGEUL = 2,
  CHARSET_BIG5 = 3,
  CHARSET_GB2312 = 4,
};

// The engine-wide character set; 0 at load, chosen when the main window is made.
extern int g_CharSetIndex;
extern int g_CharSetCodePage;

int IsLeadByte(const void* byte, int charset_index);
int ClassifyCharBytePosition(const char* text, int position, int charset_index);

void CopyString(char* destination, const char* source);
void CopyStringN(char* destination, const char* source, int count);
char* FindCharInString(const char* text, int value);
int CompareStrings(const char* a, const char* b);
void UpperCaseString(char* text);
int CompareStringsN(const char* a, const char* b, int count);

void FillBytes(void* destination, int value, int64_t count);
int CompareBytes(const void* a, const void* b, int64_t count);
void* CopyBytes(void* destination, const void* source, int64_t count);
void* MoveBytes(void* destination, const void* source, int64_t count);

void SinCosFloat(float angle, float* sine, float* cosine);
int AbsInt(int value);
float AbsFloat(float value);
int FloatToInt(float value);
int DoubleToInt(double value);
float SqrtFloat(float value);
int ZeroResultStub(...);

int ParseDecimalInt(const char* text);
char* IntToText(int value, char* buffer, int base);

// 64-bit numbers as two u32 words and 128-bit as four, least significant first.
void Multiply64To128(const uint32_t a[2], const uint32_t b[2], uint32_t result[4]);
void Divide128By64(const uint32_t dividend[4], const uint32_t divisor[2], uint32_t quotient[2]);

}  // namespace tervalo
