// byte_block.cpp -- filling, comparing, copying and moving blocks of bytes.
#include <cstring>

#include "engine/core/text.h"

namespace tervalo {

void FillBytes(void* destination, int value, int64_t count) {
  if (count > 0) std::memset(destination, value & 0xFF, static_cast<size_t>(count));
}

int CompareBytes(const void* a, const void* b, int64_t count) {
  if (count <= 0) return 0;
  return std::memcmp(a, b, static_cast<size_t>(count)) == 0 ? 0 : 1;
}

// Callers promise no overlap; memmove keeps even a broken promise from corrupting memory.
void* CopyBytes(void* destination, const void* source, int64_t count) {
  if (count > 0) std::memmove(destination, source, static_cast<size_t>(count));
  return destination;
}

void* MoveBytes(void* destination, const void* source, int64_t count) {
  if (count > 0 && destination != source) std::memmove(destination, source, static_cast<size_t>(count));
  return destination;
}

}  // namespace tervalo
