// kra_key.cpp -- makes KRA keys and scrambles archive bytes with them.
#include "engine/file/kra_key.h"

#include <cstring>

namespace tervalo {
namespace {

// An unknown op, including KRA_KEY_OP_NONE, leaves the byte as it is; a rotation count is taken
// modulo 8.
uint8_t ApplyKeyOp(uint8_t value, KraKeyOp op, uint8_t argument) {
  switch (op) {
    case KRA_KEY_OP_COMPLEMENT:
      return static_cast<uint8_t>(~value);
    case KRA_KEY_OP_XOR:
      return static_cast<uint8_t>(value ^ argument);
    case KRA_KEY_OP_SWAP_NIBBLES:
      return static_cast<uint8_t>((value << 4) | (value >> 4));
    case KRA_KEY_OP_ROTATE_LEFT:
      argument &= 7;
      return argument == 0 ? value : static_cast<uint8_t>((value << argument) | (value >> (8 - argument)));
    default:
      return value;
  }
}

}  // namespace

// The key string repeats to fill all 12 positions, so "abcde" gives abcdeabcdeab. Each position's
// fixed pair of steps is then applied.
void MakeKraKey(const char* key_string, KraKey* key) {
  size_t length = key_string == nullptr ? 0 : std::strlen(key_string);
  for (int i = 0; i < KRA_KEY_SIZE; ++i) {
    key->bytes[i] = length == 0 ? KRA_KEY_FILL : static_cast<uint8_t>(key_string[static_cast<size_t>(i) % length]);
  }
  for (int i = 0; i < KRA_KEY_SIZE; ++i) {
    const KraKeyStep& step = KRA_KEY_STEPS[i];
    key->bytes[i] = ApplyKeyOp(ApplyKeyOp(key->bytes[i], step.first, step.first_argument), step.second,
                               step.second_argument);
  }
}

void MakeSecondKraKey(KraKey* key) { std::memcpy(key->bytes, KRA_SECOND_KEY, KRA_KEY_SIZE); }

// XOR undoes itself, and the key index follows the absolute file position, so any slice can be
// handled alone. For example, position 10 with count 30 does two single bytes, then two 12-byte
// blocks, then 4 bytes.
void ScrambleKraBytes(int64_t count, void* buffer, int64_t position, const KraKey* key) {
  auto* bytes = static_cast<uint8_t*>(buffer);
  int64_t i = 0;
  // Byte by byte up to a key boundary, then three 32-bit words per key turn.
  for (; i < count && (position + i) % KRA_KEY_SIZE != 0; ++i) {
    bytes[i] ^= key->bytes[(position + i) % KRA_KEY_SIZE];
  }
  // After the first loop, position + i is a multiple of 12, so every block starts at key byte 0.
  uint32_t words[3];
  std::memcpy(words, key->bytes, sizeof words);
  for (; i + KRA_KEY_SIZE <= count; i += KRA_KEY_SIZE) {
    uint32_t block[3];
    std::memcpy(block, bytes + i, sizeof block);
    block[0] ^= words[0];
    block[1] ^= words[1];
    block[2] ^= words[2];
    std::memcpy(bytes + i, block, sizeof block);
  }
  for (; i < count; ++i) bytes[i] ^= key->bytes[(position + i) % KRA_KEY_SIZE];
}

}  // namespace tervalo
