// plain_file.h -- plain files read directly or by a worker thread, the plain set, searches and directories.
#pragma once

#include <cstdint>

#include "engine/file/file_table.h"
#include "platform/kernel/files.h"

namespace tervalo {

inline constexpr int PLAIN_FILE_CACHE_SIZE = 131072;

enum PlainFileCommand {
  PLAIN_FILE_COMMAND_OPEN = 0,
  PLAIN_FILE_COMMAND_READ = 2,
  PLAIN_FILE_COMMAND_SEEK = 3,
  PLAIN_FILE_COMMAND_EXIT = 4,
};

struct PlainFileWorkerSync;  // the command/done handshake of a threaded record

struct PlainFileRecord {
  platform::KernelFile file;      // direct mode
  int threaded;
  int use_cache;
  int async;
  int end_flag;
  int position;
  int size;
  PlainFileWorkerSync* sync;      // threaded mode: the worker thread and its two events
  platform::KernelFile worker_file;
  int command;
  int open_failed;
  char path[260];
  uint8_t* read_target;
  int read_position;
  int read_size;                  // after a read: the bytes really read
  int seek_target;
  uint8_t* cache;
  int cache_position;
  int cache_length;
};

// Record operations. Paths must fit 259 bytes; longer ones fail to open.
PlainFileRecord* OpenPlainFile(const char* path, int use_read_cache, int ignored, int async);
int ClosePlainFile(PlainFileRecord* file);
int TellPlainFile(PlainFileRecord* file);
int SeekPlainFile(PlainFileRecord* file, int offset, int origin);
int ReadPlainFile(void* buffer, unsigned element_size, unsigned element_count, PlainFileRecord* file);
int CheckPlainFileEnd(PlainFileRecord* file);
int CheckPlainFileIdle(PlainFileRecord* file);
// After a threaded read has finished: the bytes it really read (a file may shrink under us).
int GetPlainFileLastReadSize(PlainFileRecord* file);

int SetPlainDirectory(const char* path);
int GetPlainDirectory(char* buffer);
int FindFirstPlainEntry(const char* pattern, FileEntryInfo* info);
int FindNextPlainEntry(int find_handle, FileEntryInfo* info);
int EndPlainFind(int find_handle);
void FillFileEntryInfo(FileEntryInfo* info, const platform::FindData* data);
void ConvertFileTimeToDate(platform::FileTime file_time, DateRecord* date);

// The plain set as it fills the file-function table: its handles name slots of a table of records.
inline constexpr FileHandle PLAIN_FILE_HANDLE_TAG = 0xE0000000u;
inline constexpr int PLAIN_FILE_TABLE_SIZE = 512;
const FileFunctionTable* GetPlainFileFunctionTable();
PlainFileRecord* GetPlainFileRecord(FileHandle handle);

}  // namespace tervalo
