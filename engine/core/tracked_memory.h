// tracked_memory.h -- the allocator every engine record and buffer comes from, with its leak list.
#pragma once

#include <cstdint>

namespace tervalo {

// 64 bytes on 32-bit builds; on 64-bit the pointers widen, so the header is larger (see the .cpp).
struct MemoryBlockHeader;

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
