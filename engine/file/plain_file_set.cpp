// plain_file_set.cpp -- the plain set of the file-function table: record slots, searches and directories.
#include <cstring>

#include "engine/file/plain_file.h"

namespace tervalo {
namespace {

// A 32-bit handle cannot hold a record address here, so handles name slots of this table.
PlainFileRecord* g_plain_files[PLAIN_FILE_TABLE_SIZE];

// Takes the first empty slot, so slot 5 gives the handle PLAIN_FILE_HANDLE_TAG | 5. The tag is
// nonzero, so 0 means failure, whether the open failed (the slot stays empty) or all slots are in
// use.
FileHandle OpenPlainSlot(const char* path, int use_read_cache, int ignored, int async) {
  for (int slot = 0; slot < PLAIN_FILE_TABLE_SIZE; ++slot) {
    if (g_plain_files[slot] != nullptr) continue;
    PlainFileRecord* file = OpenPlainFile(path, use_read_cache, ignored, async);
    if (file == nullptr) return 0;
    g_plain_files[slot] = file;
    return PLAIN_FILE_HANDLE_TAG | static_cast<FileHandle>(slot);
  }
  return 0;
}

// The slot is emptied before closing, so it is free again even when the close reports failure.
int ClosePlainSlot(FileHandle handle) {
  PlainFileRecord* file = GetPlainFileRecord(handle);
  if (file == nullptr) return -1;
  g_plain_files[handle & 0x0FFFFFFFu] = nullptr;
  return ClosePlainFile(file);
}

// This and the wrappers below return -1 when the handle does not name an open record.
int TellPlainSlot(FileHandle handle) {
  PlainFileRecord* file = GetPlainFileRecord(handle);
  return file == nullptr ? -1 : TellPlainFile(file);
}

int SeekPlainSlot(FileHandle handle, int offset, int origin) {
  PlainFileRecord* file = GetPlainFileRecord(handle);
  return file == nullptr ? -1 : SeekPlainFile(file, offset, origin);
}

int ReadPlainSlot(void* buffer, unsigned element_size, unsigned element_count, FileHandle handle) {
  PlainFileRecord* file = GetPlainFileRecord(handle);
  return file == nullptr ? -1 : ReadPlainFile(buffer, element_size, element_count, file);
}

int CheckPlainSlotEnd(FileHandle handle) {
  PlainFileRecord* file = GetPlainFileRecord(handle);
  return file == nullptr ? -1 : CheckPlainFileEnd(file);
}

int CheckPlainSlotIdle(FileHandle handle) {
  PlainFileRecord* file = GetPlainFileRecord(handle);
  return file == nullptr ? -1 : CheckPlainFileIdle(file);
}

// The entries are positional, so they must follow the member order of FileFunctionTable.
const FileFunctionTable g_plain_set = {
    OpenPlainSlot,      ClosePlainSlot,     TellPlainSlot,       SeekPlainSlot,
    ReadPlainSlot,      CheckPlainSlotEnd,  CheckPlainSlotIdle,  SetPlainDirectory,
    GetPlainDirectory,  FindFirstPlainEntry, FindNextPlainEntry, EndPlainFind,
};

}  // namespace

const FileFunctionTable* GetPlainFileFunctionTable() { return &g_plain_set; }

// Refuses a handle whose top four bits are not the tag or whose slot is at or past
// PLAIN_FILE_TABLE_SIZE. An empty slot also yields null.
PlainFileRecord* GetPlainFileRecord(FileHandle handle) {
  if ((handle & 0xF0000000u) != PLAIN_FILE_HANDLE_TAG) return nullptr;
  FileHandle slot = handle & 0x0FFFFFFFu;
  if (slot >= static_cast<FileHandle>(PLAIN_FILE_TABLE_SIZE)) return nullptr;
  return g_plain_files[slot];
}

int SetPlainDirectory(const char* path) { return platform::SetCurrentDirectoryA(path); }

// The buffer must hold 260 bytes. The length is returned as given, even when the buffer was
// emptied.
int GetPlainDirectory(char* buffer) {
  uint32_t length = platform::GetCurrentDirectoryA(260, buffer);
  // A directory too long for the buffer leaves it empty rather than undefined.
  if (length == 0 || length >= 260) buffer[0] = '\0';
  return static_cast<int>(length);
}

// Converts to local time before splitting into fields, so dates follow the machine's time zone.
void ConvertFileTimeToDate(platform::FileTime file_time, DateRecord* date) {
  platform::FileTime local = 0;
  platform::SystemTime st{};
  platform::FileTimeToLocalFileTime(file_time, &local);
  platform::FileTimeToSystemTime(local, &st);
  date->year = st.year;
  date->month = st.month;
  date->day = st.day;
  date->hour = st.hour;
  date->minute = st.minute;
  date->second = st.second;
}

// The name is copied at the full field size and then terminated, so a longer name is cut. The
// 64-bit size is split into two 32-bit halves.
void FillFileEntryInfo(FileEntryInfo* info, const platform::FindData* data) {
  std::memcpy(info->name, data->name, sizeof info->name);
  info->name[sizeof info->name - 1] = '\0';
  info->is_directory = (data->attributes & platform::FILE_ATTRIBUTE_DIRECTORY) != 0 ? 1 : 0;
  info->size_low = static_cast<uint32_t>(data->size);
  info->size_high = static_cast<uint32_t>(data->size >> 32);
  ConvertFileTimeToDate(data->creation_time, &info->creation_time);
  ConvertFileTimeToDate(data->last_write_time, &info->last_write_time);
}

// Returns the platform search handle, which EndPlainFind must release, or -1 when nothing matches.
// info may be null to test for a match only.
int FindFirstPlainEntry(const char* pattern, FileEntryInfo* info) {
  platform::FindData data{};
  int find = platform::FindFirstFileA(pattern, &data);
  if (find < 0) return -1;
  if (info != nullptr) FillFileEntryInfo(info, &data);
  return find;
}

// Returns 0 while entries remain and -1 otherwise.
int FindNextPlainEntry(int find_handle, FileEntryInfo* info) {
  platform::FindData data{};
  if (platform::FindNextFileA(find_handle, &data) == 0) return -1;
  if (info != nullptr) FillFileEntryInfo(info, &data);
  return 0;
}

int EndPlainFind(int find_handle) { return platform::FindClose(find_handle) != 0 ? 0 : -1; }

}  // namespace tervalo
