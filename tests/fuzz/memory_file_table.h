// memory_file_table.h -- while one of these lives, the file layer opens kMemoryInputPath from a memory block.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/file/file_table.h"

namespace tervalo::fuzz {

inline constexpr const char* kMemoryInputPath = "fuzz-input";

class MemoryInputFiles {
 public:
  MemoryInputFiles(const uint8_t* data, size_t size);
  ~MemoryInputFiles();
  MemoryInputFiles(const MemoryInputFiles&) = delete;
  MemoryInputFiles& operator=(const MemoryInputFiles&) = delete;
};

}  // namespace tervalo::fuzz
