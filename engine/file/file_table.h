// file_table.h -- the file-function table every read goes through, the stream sets and memory streams.
#pragma once

#include <cstdint>

#include "engine/core/date_record.h"
#include "engine/file/file.h"

namespace tervalo {

// Archive-aware handles are FILE_HANDLE_TAG | slot.
inline constexpr FileHandle FILE_HANDLE_TAG = 0xF0000000u;

// One search result. The name holds up to 259 bytes plus NUL. The size is split into 32-bit
// halves; the archive search fills only size_low and leaves size_high zero.
struct FileEntryInfo {
  char name[260];
  int is_directory;
  uint32_t size_low;
  uint32_t size_high;
  DateRecord creation_time;
  DateRecord last_write_time;
};

// Filled positionally in file_table.cpp, so the field order here must match that initializer
// exactly. FindFirstProc returns the find handle that FindNextProc and FindEndProc later take.
struct FileFunctionTable {
  FileHandle (*OpenProc)(const char* path, int use_read_cache, int ignored, int async);
  int (*CloseProc)(FileHandle handle);
  int (*TellProc)(FileHandle handle);
  int (*SeekProc)(FileHandle handle, int offset, int origin);
  int (*ReadProc)(void* buffer, unsigned element_size, unsigned element_count, FileHandle handle);
  int (*EndCheckProc)(FileHandle handle);
  int (*IdleCheckProc)(FileHandle handle);
  int (*SetDirProc)(const char* path);
  int (*GetDirProc)(char* buffer);
  int (*FindFirstProc)(const char* pattern, FileEntryInfo* info);
  int (*FindNextProc)(int find_handle, FileEntryInfo* info);
  int (*FindEndProc)(int find_handle);
};

// Every FileHandle function dispatches through this table; it is replaced only by
// InstallFileFunctionTable.
extern FileFunctionTable g_FileFunctionTable;

// A null table installs a built-in set; any other table is copied in. The result is always 0.
int InstallFileFunctionTable(const FileFunctionTable* table);

// Six stream operations over an opaque stream pointer (a FileHandle widened, or a MemoryStream*).
struct StreamOps {
  // The same six operations as the handle functions, but over an opaque pointer, so one reader
  // works over a file or a memory stream.
  int (*TellProc)(void* stream);
  int (*SeekProc)(void* stream, int offset, int origin);
  int (*ReadProc)(void* buffer, unsigned element_size, unsigned element_count, void* stream);
  int (*EndCheckProc)(void* stream);
  int (*IdleCheckProc)(void* stream);
  int (*CloseProc)(void* stream);
};

// Pairs a set of operations with the stream they act on; ops is held by value, so the reader does
// not depend on the set's storage.
struct StreamReader {
  StreamOps ops;
  void* stream;
};

// The file set's stream pointer is the FileHandle value itself.
inline void* FileHandleToStream(FileHandle handle) { return reinterpret_cast<void*>(static_cast<uintptr_t>(handle)); }
// Narrows the pointer back to 32 bits. This round-trips exactly only for pointers made by
// FileHandleToStream.
inline FileHandle StreamToFileHandle(void* stream) { return static_cast<FileHandle>(reinterpret_cast<uintptr_t>(stream)); }

// Reading state over a byte range of size bytes; position is the read offset and end_flag records
// the end-of-data condition.
struct MemoryStream {
  const uint8_t* data;
  int size;
  int position;
  int end_flag;
};

// Returns the operations for the file set, whose stream pointers are widened FileHandles.
const StreamOps* GetFileStreamOps();
// Returns the operations for memory streams, whose stream pointers are MemoryStream pointers.
const StreamOps* GetMemoryStreamOps();

// Opens a memory stream over size bytes of data.
MemoryStream* OpenMemoryStream(const void* data, int size);
int CloseMemoryStream(MemoryStream* stream);
int TellMemoryStream(MemoryStream* stream);
int SeekMemoryStream(MemoryStream* stream, int offset, int origin);
int ReadMemoryStream(void* buffer, unsigned element_size, unsigned element_count, MemoryStream* stream);
int CheckMemoryStreamEnd(MemoryStream* stream);
int CheckMemoryStreamIdle(MemoryStream* stream);

}  // namespace tervalo
