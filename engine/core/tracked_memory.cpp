// tracked_memory.cpp -- the tracked allocator: a header per block, one list under a lock, checks and the dump.
#include "engine/core/tracked_memory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "engine/core/log.h"

namespace tervalo {

namespace {

struct TrackedMemoryState {
  MemoryBlockHeader sentinel;  // ends the list; its prev is the oldest live block
  MemoryBlockHeader* head;     // newest block; null until the first allocation
  uint16_t id_counter;
  int64_t total_size;
  int block_count;
  int trace_all;         // no setter in this system
  int print_totals;      // no setter in this system
  int verify_each_call;  // no setter in this system
  int trace_size;        // stays 0: blocks of size 0 are traced
};

TrackedMemoryState g_TrackedMemoryState = {};

// Statically made, so two threads can never race to make it; recursive because the dump and the
// check run inside an allocation, and the log allocates for long pieces.
std::recursive_mutex g_TrackedMemoryLock;

constexpr size_t FIELDS_SIZE = offsetof(MemoryBlockHeader, check_copy);
constexpr int64_t HEADER_SIZE = TRACKED_MEMORY_HEADER_SIZE;

MemoryBlockHeader* HeaderOf(void* block) {
  return reinterpret_cast<MemoryBlockHeader*>(static_cast<uint8_t*>(block) - HEADER_SIZE);
}

void* DataOf(MemoryBlockHeader* header) { return reinterpret_cast<uint8_t*>(header) + HEADER_SIZE; }

void RefreshCheckCopy(MemoryBlockHeader* header) {
  std::memcpy(header->check_copy, header, FIELDS_SIZE);
}

bool ShouldTrace(int64_t size) {
  const TrackedMemoryState& s = g_TrackedMemoryState;
  return s.trace_size < 0 || s.trace_size == size || s.trace_all == 1;
}

// Name, line and a fresh id, as every allocation and resize records them.
void StampHeader(MemoryBlockHeader* header, const char* source_name, int line) {
  std::memset(header->source_name, 0, sizeof header->source_name);
  if (source_name != nullptr) {
    size_t length = std::strlen(source_name);
    size_t kept = length >= 15 ? 15 : length;
    std::memcpy(header->source_name, source_name + (length - kept), kept);
  }
  header->line = static_cast<uint16_t>(line);
  header->block_id = g_TrackedMemoryState.id_counter++;
  header->reserved = 0;
}

void TraceBlock(const char* what, const MemoryBlockHeader* header) {
  WriteLogText(what);
  LogTrackedMemoryBlock(header);
}

void AfterChange() {
  if (g_TrackedMemoryState.print_totals == 1) LogTrackedMemoryTotals();
  if (g_TrackedMemoryState.verify_each_call == 1) CheckTrackedMemory();
}

void* AllocFailed() {
  DumpTrackedMemory();
  CheckTrackedMemory();
  return nullptr;
}

// calloc, where asked for zeroes: a large block comes fresh from the kernel already zero, so its pages are
// only touched when the caller writes them (a font's million-byte glyph table mostly never is).
void* AllocBlock(int64_t size, const char* source_name, int line, bool zeroed) {
  std::lock_guard<std::recursive_mutex> lock(g_TrackedMemoryLock);
  TrackedMemoryState& s = g_TrackedMemoryState;
  // A negative size is a caller's error; refuse it like an exhausted heap.
  if (size < 0 || size > INT64_MAX - HEADER_SIZE) return AllocFailed();
  size_t bytes = static_cast<size_t>(size + HEADER_SIZE);
  auto* header = static_cast<MemoryBlockHeader*>(zeroed ? std::calloc(1, bytes) : std::malloc(bytes));
  if (header == nullptr) return AllocFailed();

  header->size = size;
  StampHeader(header, source_name, line);
  if (s.head == nullptr) s.head = &s.sentinel;
  s.head->prev = header;
  header->next = s.head;
  header->prev = nullptr;
  s.head = header;
  RefreshCheckCopy(header);
  RefreshCheckCopy(header->next);

  s.total_size += size;
  s.block_count += 1;
  if (ShouldTrace(size)) TraceBlock("mem alloc  ", header);
  AfterChange();
  return DataOf(header);
}

}  // namespace

void* AllocTrackedMemory(int64_t size, const char* source_name, int line) {
  return AllocBlock(size, source_name, line, false);
}

void* AllocTrackedMemoryZeroed(int64_t size, const char* source_name, int line) {
  return AllocBlock(size, source_name, line, true);
}

void FreeTrackedMemory(void* block) {
  if (block == nullptr) return;
  std::lock_guard<std::recursive_mutex> lock(g_TrackedMemoryLock);
  TrackedMemoryState& s = g_TrackedMemoryState;
  MemoryBlockHeader* header = HeaderOf(block);
  s.total_size -= header->size;
  s.block_count -= 1;
  if (s.verify_each_call == 1) CheckTrackedMemory();

  header->next->prev = header->prev;
  if (header->prev != nullptr) header->prev->next = header->next;
  if (s.head == header) s.head = header->next;
  if (header->prev != nullptr) RefreshCheckCopy(header->prev);
  RefreshCheckCopy(header->next);

  if (ShouldTrace(header->size)) TraceBlock("mem free  ", header);
  if (s.print_totals == 1) LogTrackedMemoryTotals();
  std::free(header);
}

void* ReallocTrackedMemory(void* block, int64_t new_size, const char* source_name, int line) {
  if (block == nullptr) return AllocTrackedMemory(new_size, source_name, line);
  std::lock_guard<std::recursive_mutex> lock(g_TrackedMemoryLock);
  TrackedMemoryState& s = g_TrackedMemoryState;
  if (new_size < 0 || new_size > INT64_MAX - HEADER_SIZE) {
    DumpTrackedMemory();
    return nullptr;
  }
  MemoryBlockHeader* old_header = HeaderOf(block);
  const int64_t old_size = old_header->size;
  auto* header = static_cast<MemoryBlockHeader*>(std::realloc(old_header, static_cast<size_t>(new_size + HEADER_SIZE)));
  if (header == nullptr) {
    DumpTrackedMemory();
    return nullptr;
  }
  if (new_size > old_size) {
    std::memset(reinterpret_cast<uint8_t*>(DataOf(header)) + old_size, 0, static_cast<size_t>(new_size - old_size));
  }

  StampHeader(header, source_name, line);
  header->next->prev = header;
  if (header->prev != nullptr) header->prev->next = header;
  if (s.head == old_header) s.head = header;
  s.total_size += new_size - old_size;
  header->size = new_size;
  RefreshCheckCopy(header);
  RefreshCheckCopy(header->next);
  if (header->prev != nullptr) RefreshCheckCopy(header->prev);

  if (ShouldTrace(new_size)) TraceBlock("mem realloc  ", header);
  AfterChange();
  return DataOf(header);
}

int CheckTrackedMemory() {
  std::lock_guard<std::recursive_mutex> lock(g_TrackedMemoryLock);
  TrackedMemoryState& s = g_TrackedMemoryState;
  // Each header is checked before its next pointer is trusted.
  for (MemoryBlockHeader* h = s.head; h != nullptr && h != &s.sentinel; h = h->next) {
    if (std::memcmp(h, h->check_copy, FIELDS_SIZE) != 0) {
      WriteLogText("以下のメモリ確保情報が破損しました");
      LogTrackedMemoryBlock(h);
      return -1;
    }
  }
  return 0;
}

void DumpTrackedMemory() {
  std::lock_guard<std::recursive_mutex> lock(g_TrackedMemoryLock);
  TrackedMemoryState& s = g_TrackedMemoryState;
  WriteLogText("\n");
  WriteLogText("Alloc memory dump\n");
  for (MemoryBlockHeader* h = s.head; h != nullptr && h != &s.sentinel; h = h->next) LogTrackedMemoryBlock(h);
  LogTrackedMemoryTotals();
  WriteLogText("\n");
}

void LogTrackedMemoryBlock(const MemoryBlockHeader* header) {
  // A damaged size must not make the line read past the block: take the smaller of field and copy.
  int64_t copied_size = 0;
  std::memcpy(&copied_size, header->check_copy + offsetof(MemoryBlockHeader, size), sizeof copied_size);
  int64_t shown = header->size < copied_size ? header->size : copied_size;
  int n = shown < 0 ? 0 : (shown > 16 ? 16 : static_cast<int>(shown));

  char line[256];
  const uint8_t* data = reinterpret_cast<const uint8_t*>(header) + HEADER_SIZE;
  char source_name[16];
  std::memcpy(source_name, header->source_name, sizeof source_name);
  source_name[15] = '\0';
  // Addresses print with at least eight hex digits and as many more as the pointer needs.
  int used = std::snprintf(line, sizeof line, "\tsize:%lld(%.3fkb)  file:%s  line:%d  ID:%d  addr:%08llx  data:<",
                           static_cast<long long>(header->size), static_cast<double>(header->size) / 1024.0,
                           source_name, static_cast<int>(header->line), static_cast<int>(header->block_id),
                           static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(data)));
  // The fields are bounded (at most about 130 bytes); the guard keeps the data part inside the buffer regardless.
  if (used < 0 || used > static_cast<int>(sizeof line) - 80) used = static_cast<int>(sizeof line) - 80;
  for (int i = 0; i < n; ++i) line[used++] = (data[i] >= 0x20 && data[i] <= 0x7F) ? static_cast<char>(data[i]) : '.';
  line[used++] = '>';
  line[used++] = ' ';
  line[used++] = '[';
  for (int i = 0; i < n; ++i) used += std::snprintf(line + used, sizeof line - static_cast<size_t>(used), "%02x ", data[i]);
  if (n > 0) --used;  // the last blank becomes the bracket
  line[used++] = ']';
  line[used++] = '\n';
  line[used] = '\0';
  WriteLogText(line);
}

void LogTrackedMemoryTotals() {
  std::lock_guard<std::recursive_mutex> lock(g_TrackedMemoryLock);
  const TrackedMemoryState& s = g_TrackedMemoryState;
  WriteLogFormat("\tTotal size:%lld(%.3fkb)  Alloc num:%d", static_cast<long long>(s.total_size),
                 static_cast<double>(s.total_size) / 1024.0, s.block_count);
}

int GetTrackedMemoryBlockCount() {
  std::lock_guard<std::recursive_mutex> lock(g_TrackedMemoryLock);
  return g_TrackedMemoryState.block_count;
}

int64_t GetTrackedMemoryTotalSize() {
  std::lock_guard<std::recursive_mutex> lock(g_TrackedMemoryLock);
  return g_TrackedMemoryState.total_size;
}

}  // namespace tervalo
