// handle.h -- the layout of handle values: kind, check value and slot index in one int.
#pragma once

#include <cstdint>

namespace tervalo {

// Bit 31 is the error bit, bits 27-30 the kind, bits 16-26 the check value, bits 0-15 the slot
// index.
inline constexpr uint32_t HANDLE_ERROR_BIT = 0x80000000u;
inline constexpr uint32_t HANDLE_KIND_BITS = 0x78000000u;
inline constexpr uint32_t HANDLE_CHECK_BITS = 0x07FF0000u;
inline constexpr uint32_t HANDLE_INDEX_BITS = 0x0000FFFFu;
// Eleven check bits give 2048 distinct check values.
inline constexpr int HANDLE_CHECK_LIMIT = 2048;

// Every kind fits in the four kind bits, whose largest value is 15.
enum HandleKind {
  HANDLE_KIND_GRAPH = 1,
  HANDLE_KIND_SOUND = 2,
  HANDLE_KIND_MOVIE = 3,
  HANDLE_KIND_FONT = 4,
  HANDLE_KIND_MASK = 5,
  HANDLE_KIND_NETWORK = 6,
  HANDLE_KIND_TEXT_ENTRY = 7,
  HANDLE_KIND_MUSIC = 8,
  HANDLE_KIND_LIGHT = 9,
  HANDLE_KIND_MODEL = 10,
  HANDLE_KIND_SOFT_IMAGE = 11,
  HANDLE_KIND_SHADER = 12,
  HANDLE_KIND_SAMPLE_DATA = 13,
};

// index | ((check | kind << 11) << 16)
inline constexpr int MakeHandleValue(int kind, int check, int index) {
  // The kind is shifted 11 above the check, then both go up 16, so the kind lands at bit 27. For
  // example, kind 1, check 3 and index 5 give 0x08030005.
  return static_cast<int>(static_cast<uint32_t>(index) |
                          ((static_cast<uint32_t>(check) | (static_cast<uint32_t>(kind) << 11)) << 16));
}
inline constexpr int HandleKindOf(int handle) { return static_cast<int>((static_cast<uint32_t>(handle) & HANDLE_KIND_BITS) >> 27); }
inline constexpr int HandleCheckOf(int handle) { return static_cast<int>((static_cast<uint32_t>(handle) & HANDLE_CHECK_BITS) >> 16); }
inline constexpr int HandleIndexOf(int handle) { return static_cast<int>(static_cast<uint32_t>(handle) & HANDLE_INDEX_BITS); }

}  // namespace tervalo
