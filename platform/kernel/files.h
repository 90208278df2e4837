// files.h -- the kernel's file interface the file layer calls: open/read/seek, searches, directories, temp files.
#pragma once

// Engine paths are CP932 byte strings in which '/' and '\' both separate; these calls convert them
// to UTF-8 with '/' before they reach POSIX, and convert names and directories coming back.
// Files behave the same under both backends: tests read and write real files.

#include <time.h>

#include <cstdint>

namespace tervalo::platform {

// An open kernel file; never 0, INVALID_HANDLE_VALUE on failure.
using KernelFile = intptr_t;
inline constexpr KernelFile INVALID_HANDLE_VALUE = -1;

inline constexpr uint32_t GENERIC_READ = 0x80000000u;
inline constexpr uint32_t GENERIC_WRITE = 0x40000000u;
inline constexpr uint32_t FILE_SHARE_NONE = 0;
inline constexpr uint32_t FILE_SHARE_READ = 1;
inline constexpr uint32_t CREATE_NEW = 1;
inline constexpr uint32_t OPEN_EXISTING = 3;
inline constexpr uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr uint32_t FILE_ATTRIBUTE_NORMAL = 0x80;
inline constexpr int MAX_PATH = 260;

// Sharing is honoured between the opens of this process: a file opened with FILE_SHARE_NONE
// cannot be opened again until it is closed, and a file open elsewhere cannot be opened so.
KernelFile CreateFileA(const char* path, uint32_t access, uint32_t share, uint32_t disposition);
int CloseHandle(KernelFile file);                        // non-zero on success
int ReadFile(KernelFile file, void* buffer, uint32_t size, uint32_t* bytes_read);    // non-zero on success
int WriteFile(KernelFile file, const void* buffer, uint32_t size, uint32_t* bytes_written);
int64_t SetFilePointer(KernelFile file, int64_t position);  // from the start; -1 on failure
int64_t GetFileSize(KernelFile file);                       // -1 on failure
int DeleteFileA(const char* path);                          // non-zero on success

// 100-nanosecond intervals since 1 January 1601 UTC.
using FileTime = uint64_t;

struct SystemTime {
  int year, month, day_of_week, day, hour, minute, second, milliseconds;
};

int FileTimeToLocalFileTime(FileTime file_time, FileTime* local_time);
int FileTimeToSystemTime(FileTime file_time, SystemTime* system_time);
FileTime UnixTimeToFileTime(int64_t seconds, int64_t nanoseconds);

struct FindData {
  uint32_t attributes;
  FileTime creation_time;
  FileTime last_write_time;
  uint64_t size;
  char name[MAX_PATH];  // engine bytes, no directory part
};

// The last component of the pattern may hold '*' and '?' (letters match without regard to case;
// "*.*" matches every name). Find handles are small non-negative ints; -1 on failure.
int FindFirstFileA(const char* pattern, FindData* data);
int FindNextFileA(int find, FindData* data);   // non-zero when an entry was found
int FindClose(int find);                       // non-zero on success

// The current directory in engine bytes. Returns its length, or the size needed (terminator
// included) when it does not fit the buffer, or 0 on failure.
uint32_t GetCurrentDirectoryA(uint32_t buffer_length, char* buffer);
int SetCurrentDirectoryA(const char* path);    // non-zero on success

// The temporary folder with a trailing '/'; its length, or the size needed, or 0.
uint32_t GetTempPathA(uint32_t buffer_length, char* buffer);
// Creates a new empty file "<prefix>XXXXXX" in the folder; its path (MAX_PATH bytes) goes to name.
// The unique number must be 0 (the system picks the name). Non-zero on success.
uint32_t GetTempFileNameA(const char* folder, const char* prefix, uint32_t unique, char* name);

// Looks in folder for an entry whose name equals name with letters a-z matched without regard to
// case; copies the entry's own name (engine bytes) into found. Non-zero when found.
int FindNameInFolderNoCase(const char* folder, const char* name, char* found, int found_size);
// Whether a folder listing begun at `listing_began` (the real-time clock) may be kept for the folder's change
// times: they must be older than the file system's time step, 50 ms, or 2.5 s for stamps in whole seconds.
bool FolderListingSettled(const timespec& modified, const timespec& changed, const timespec& listing_began);

}  // namespace tervalo::platform
