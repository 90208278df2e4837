// tracked_memory.h -- the allocator every engine record and buffer comes from, with its leak list.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tervalo {

// The header in front of every block. The pointers and the size are 8 bytes wide, so the fields take 48 bytes
// and the check copy, which must cover all of them, 48 more: 96 bytes, keeping the caller's data 16-byte aligned.
struct MemoryBlockHeader {
  char source_name[16];     // last 15 characters of the caller's source name, NUL-terminated
  uint16_t block_id;        // running number, wraps after 65535
  uint16_t line;            // the caller's line, low 16 bits
  uint32_t reserved;        // 0; keeps the size aligned and is checked with the rest
  int64_t size;             // bytes asked for, header not included
  MemoryBlockHeader* next;  // the next older block, or the list sentinel
  MemoryBlockHeader* prev;  // the next newer block; null for the newest
  uint8_t check_copy[48];   // copy of all the fields above
};
inline constexpr int TRACKED_MEMORY_HEADER_SIZE = 96;
static_assert(sizeof(MemoryBlockHeader) == TRACKED_MEMORY_HEADER_SIZE);
static_assert(offsetof(MemoryBlockHeader, check_copy) == 48);

void* AllocTrackedMemory(int64_t size, const char* source_name, int line);
void* AllocTrackedMemoryZeroed(int64_t size, const char* source_name, int line);
void* ReallocTrackedMemory(void* block, int64_t new_size, const char* source_name, int line);
void FreeTrackedMemory(void* block);

int CheckTrackedMemory();
void DumpTrackedMemory();
void LogTrackedMemoryBlock(const MemoryBlockHeader* header);
void LogTrackedMemoryTotals();

// Running totals, for tests and the end-of-run report.
int GetTrackedMemoryBlockCount();
int64_t GetTrackedMemoryTotalSize();

}  // namespace tervalo
