// memory_file_table.cpp -- a file-function table that serves one input from memory, so readers that open a
// path (the formatted reader, the round map) run without a system call per byte.
#include "tests/fuzz/memory_file_table.h"

#include <cstring>

namespace tervalo::fuzz {
namespace {

// The only handle OpenInput hands out; a return of 0 from OpenInput means the open failed.
constexpr FileHandle kInputHandle = 1;

// One shared state for every function in the table, so at most one input is open at a time. The
// position may sit past the end after a seek, and reads there return 0.
struct MemoryFile {
  const uint8_t* data = nullptr;
  int64_t size = 0;
  int64_t position = 0;
  bool open = false;
} g_file;

// Only the exact kMemoryInputPath opens, and only while it is not already open. Each successful
// open rewinds to the start.
FileHandle OpenInput(const char* path, int, int, int) {
  if (std::strcmp(path, kMemoryInputPath) != 0 || g_file.open) return 0;
  g_file.open = true;
  g_file.position = 0;
  return kInputHandle;
}
int CloseInput(FileHandle handle) {
  if (handle != kInputHandle || !g_file.open) return -1;
  g_file.open = false;
  return 0;
}
int TellInput(FileHandle handle) { return handle == kInputHandle ? static_cast<int>(g_file.position) : -1; }
int SeekInput(FileHandle handle, int offset, int origin) {
  if (handle != kInputHandle) return -1;
  // Origin 0 counts from the start, 1 from the current position, any other value from the end:
  // with size 100, origin 2 and offset -10 give 90.
  int64_t base = origin == 0 ? 0 : origin == 1 ? g_file.position : g_file.size;
  int64_t target = base + offset;
  if (target < 0) return -1;
  g_file.position = target;
  return 0;
}
// Whole elements only, as the file layer reads.
int ReadInput(void* buffer, unsigned size, unsigned count, FileHandle handle) {
  // A zero element size reads nothing, returning 0 for the input handle and -1 for any other.
  if (handle != kInputHandle || size == 0) return handle == kInputHandle ? 0 : -1;
  int64_t left = g_file.size - g_file.position;
  if (left <= 0) return 0;
  // Only whole elements are copied. With 10 bytes left, size 4 and count 5, two elements (8 bytes)
  // are read, and the last 2 bytes stay unread.
  int64_t whole = left / size < count ? left / size : count;
  std::memcpy(buffer, g_file.data + g_file.position, static_cast<size_t>(whole * size));
  g_file.position += whole * size;
  return static_cast<int>(whole);
}
int InputAtEnd(FileHandle handle) { return handle == kInputHandle && g_file.position >= g_file.size ? 1 : 0; }
int InputIdle(FileHandle) { return 1; }
int NoDirectory(const char*) { return -1; }
int NoCurrentDirectory(char* buffer) {
  buffer[0] = '\0';
  return -1;
}
int NoFind(const char*, FileEntryInfo*) { return -1; }
int NoFindNext(int, FileEntryInfo*) { return -1; }
int NoFindEnd(int) { return -1; }

// The entries are given in the order of FileFunctionTable's fields, so each slot gets the function
// of its kind.
const FileFunctionTable kTable = {OpenInput, CloseInput,   TellInput,          SeekInput, ReadInput,  InputAtEnd,
                                  InputIdle, NoDirectory, NoCurrentDirectory, NoFind,    NoFindNext, NoFindEnd};

}  // namespace

// The block is referenced, not copied, so it must stay valid while this object lives. The input
// starts closed and rewound.
MemoryInputFiles::MemoryInputFiles(const uint8_t* data, size_t size) {
  g_file = MemoryFile{data, static_cast<int64_t>(size), 0, false};
  InstallFileFunctionTable(&kTable);
}

// The table is uninstalled before the state is cleared.
MemoryInputFiles::~MemoryInputFiles() {
  InstallFileFunctionTable(nullptr);
  g_file = MemoryFile{};
}

}  // namespace tervalo::fuzz
