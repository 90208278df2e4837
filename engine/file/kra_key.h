// kra_key.h -- the scrambling key of KRA archives: the key maker's constants and the second fixed key.
#pragma once

// Every archive ever made depends on these values: the reader and the writer share this one
// header, and the values must never change.

#include <cstdint>

namespace tervalo {

inline constexpr int KRA_KEY_SIZE = 12;

struct KraKey {
  uint8_t bytes[KRA_KEY_SIZE];
};

// Every byte of the key when no key string is given, before the per-position steps.
inline constexpr uint8_t KRA_KEY_FILL = 0x6B;

enum KraKeyOp : uint8_t {
  KRA_KEY_OP_NONE = 0,
  KRA_KEY_OP_COMPLEMENT = 1,
  KRA_KEY_OP_XOR = 2,          // argument: the byte to XOR with
  KRA_KEY_OP_SWAP_NIBBLES = 3,
  KRA_KEY_OP_ROTATE_LEFT = 4,  // argument: bit count 1..7
};

struct KraKeyStep {
  KraKeyOp first;
  uint8_t first_argument;
  KraKeyOp second;
  uint8_t second_argument;
};

// The fixed operation of each key position.
inline constexpr KraKeyStep KRA_KEY_STEPS[KRA_KEY_SIZE] = {
    {KRA_KEY_OP_COMPLEMENT, 0, KRA_KEY_OP_NONE, 0},
    {KRA_KEY_OP_XOR, 0x3C, KRA_KEY_OP_NONE, 0},
    {KRA_KEY_OP_SWAP_NIBBLES, 0, KRA_KEY_OP_NONE, 0},
    {KRA_KEY_OP_ROTATE_LEFT, 3, KRA_KEY_OP_NONE, 0},
    {KRA_KEY_OP_XOR, 0xA5, KRA_KEY_OP_ROTATE_LEFT, 1},
    {KRA_KEY_OP_COMPLEMENT, 0, KRA_KEY_OP_SWAP_NIBBLES, 0},
    {KRA_KEY_OP_ROTATE_LEFT, 5, KRA_KEY_OP_XOR, 0x5E},
    {KRA_KEY_OP_XOR, 0x91, KRA_KEY_OP_NONE, 0},
    {KRA_KEY_OP_SWAP_NIBBLES, 0, KRA_KEY_OP_COMPLEMENT, 0},
    {KRA_KEY_OP_ROTATE_LEFT, 6, KRA_KEY_OP_NONE, 0},
    {KRA_KEY_OP_XOR, 0xC3, KRA_KEY_OP_SWAP_NIBBLES, 0},
    {KRA_KEY_OP_ROTATE_LEFT, 2, KRA_KEY_OP_COMPLEMENT, 0},
};

// Tried when the key made from the key string does not reveal the magic; used as it stands.
inline constexpr uint8_t KRA_SECOND_KEY[KRA_KEY_SIZE] = {0x2F, 0xD4, 0x81, 0x6A, 0x17, 0xE9,
                                                         0x53, 0xBC, 0x0E, 0x78, 0xA2, 0xC5};

// An empty key string counts as none.
void MakeKraKey(const char* key_string, KraKey* key);
void MakeSecondKraKey(KraKey* key);

// XORs count bytes whose first lies at file position position; the same call undoes it.
void ScrambleKraBytes(int64_t count, void* buffer, int64_t position, const KraKey* key);

}  // namespace tervalo
