// file.h -- what a game calls of the file layer: opening, reading and closing files, plain or inside archives.
#pragma once

#include <cstdint>

namespace tervalo {

// An open file of the file layer; 0 means failure.
using FileHandle = uint32_t;

FileHandle OpenFileHandle(const char* path, int use_read_cache, int ignored, int async);
int CloseFileHandle(FileHandle handle);
int TellFileHandle(FileHandle handle);
int SeekFileHandle(FileHandle handle, int offset, int origin);
int ReadFileHandle(void* buffer, unsigned element_size, unsigned element_count, FileHandle handle);
int CheckFileHandleEnd(FileHandle handle);
int CheckFileHandleIdle(FileHandle handle);
FileHandle OpenFileForRead(const char* path, int async);

}  // namespace tervalo
