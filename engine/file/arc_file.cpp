// arc_file.cpp -- the archive-aware file operations: a path an archive covers is read from it, else the plain file.
#include "engine/file/arc_file.h"

#include <cstring>

#include "engine/core/log.h"
#include "engine/core/tracked_memory.h"

namespace tervalo {

// A handle is FILE_HANDLE_TAG joined with the slot index of its record here.
OpenFileTable g_OpenFiles;

namespace {

OpenFileRecord* GetOpenFile(FileHandle handle) {
  // A handle without the tag in its top four bits, a slot out of range or an empty slot gives
  // null, so every call on it returns -1.
  if ((handle & 0xF0000000u) != FILE_HANDLE_TAG) return nullptr;
  const FileHandle slot = handle & 0x0FFFFFFFu;
  if (slot >= static_cast<FileHandle>(OPEN_FILE_TABLE_SIZE)) return nullptr;
  return g_OpenFiles.files[slot];
}

bool OpenInArchive(OpenFileRecord* record, const char* path, int async) {
  int index = -1;
  char inner[ARCHIVE_PATH_SIZE];
  // Non-zero means no archive covers the path, and in_archive keeps its zeroed value so the plain
  // file may still be tried.
  if (ResolveArchivePath(path, &index, nullptr, inner) != 0) return false;
  record->in_archive = 1;
  record->archive_index = index;
  if (OpenKraFile(&record->stream, GetCachedArchive(index), inner, async) != 0) {
    // The archive reference taken by the resolution is given back when the entry cannot be opened.
    DropArchiveReference(index);
    record->in_archive = -1;  // covered, and missing: the plain file must not be tried
    return false;
  }
  return true;
}

bool OpenPlain(OpenFileRecord* record, const char* path, int use_read_cache, int async) {
  record->in_archive = 0;
  record->plain_file = OpenPlainFile(path, use_read_cache, 1, async);
  return record->plain_file != nullptr;
}

}  // namespace

// Returns 0 on every failure: a full table, a failed allocation, or a file found neither way.
FileHandle OpenArcFile(const char* path, int use_read_cache, int /*ignored*/, int async) {
  if (g_OpenFiles.live_count >= OPEN_FILE_TABLE_SIZE) {
    WriteLogText("同時に開けるファイルの数が限界を超えました\n");
    return 0;
  }
  int slot = 0;
  while (slot < OPEN_FILE_TABLE_SIZE && g_OpenFiles.files[slot] != nullptr) ++slot;
  if (slot == OPEN_FILE_TABLE_SIZE) return 0;
  auto* record = static_cast<OpenFileRecord*>(AllocTrackedMemoryZeroed(sizeof(OpenFileRecord), __FILE__, __LINE__));
  if (record == nullptr) {
    WriteLogText("ファイルの情報を格納するメモリの確保に失敗しました\n");
    return 0;
  }
  bool opened;
  // With plain_first set, the disk file comes first and the archive second; otherwise the archive
  // comes first, and the disk file is tried only when no archive covers the path.
  if (g_ArchiveSettings.plain_first != 0) {
    opened = OpenPlain(record, path, use_read_cache, async) || OpenInArchive(record, path, async);
  } else {
    opened = OpenInArchive(record, path, async);
    if (!opened && record->in_archive == 0) opened = OpenPlain(record, path, use_read_cache, async);
  }
  if (!opened) {
    FreeTrackedMemory(record);
    return 0;
  }
  g_OpenFiles.files[slot] = record;
  g_OpenFiles.live_count += 1;
  return FILE_HANDLE_TAG | static_cast<FileHandle>(slot);
}

int CloseArcFile(FileHandle handle) {
  OpenFileRecord* record = GetOpenFile(handle);
  if (record == nullptr) return -1;
  if (record->in_archive != 0) {
    DropArchiveReference(record->archive_index);
    CloseKraFile(&record->stream);
  } else {
    ClosePlainFile(record->plain_file);
  }
  FreeTrackedMemory(record);
  // The slot index is the handle without its tag.
  g_OpenFiles.files[handle & 0x0FFFFFFFu] = nullptr;
  g_OpenFiles.live_count -= 1;
  return 0;
}

int TellArcFile(FileHandle handle) {
  OpenFileRecord* record = GetOpenFile(handle);
  if (record == nullptr) return -1;
  return record->in_archive != 0 ? TellKraFile(&record->stream) : TellPlainFile(record->plain_file);
}

int SeekArcFile(FileHandle handle, int offset, int origin) {
  OpenFileRecord* record = GetOpenFile(handle);
  if (record == nullptr) return -1;
  return record->in_archive != 0 ? SeekKraFile(&record->stream, offset, origin)
                                 : SeekPlainFile(record->plain_file, offset, origin);
}

// Whole elements, as a plain file reads them: a trailing partial element stays unread.
int ReadArcFile(void* buffer, unsigned element_size, unsigned element_count, FileHandle handle) {
  OpenFileRecord* record = GetOpenFile(handle);
  if (record == nullptr) return -1;
  // A zero element size returns 0 without touching the stream.
  if (element_size == 0) return 0;
  if (record->in_archive == 0) return ReadPlainFile(buffer, element_size, element_count, record->plain_file);
  KraFileStream* stream = &record->stream;
  const int position = TellKraFile(stream);
  // A position at or past the end leaves 0 bytes.
  const uint64_t left = position < stream->size ? static_cast<uint64_t>(stream->size - position) : 0;
  uint64_t count = element_count;
  // Only whole elements are read: with size 10, position 4, element size 4 and count 3, 12 > 6, so
  // one element (4 bytes) is read and 1 is returned, leaving 2 bytes.
  if (uint64_t{element_size} * count > left) count = left / element_size;
  if (count == 0) {
    stream->end_flag = 1;  // nothing whole is left: the end, as a plain file reports it
    return 0;
  }
  const int got = ReadKraFile(stream, buffer, static_cast<int>(uint64_t{element_size} * count));
  return static_cast<int>(static_cast<unsigned>(got) / element_size);
}

int CheckArcFileEnd(FileHandle handle) {
  OpenFileRecord* record = GetOpenFile(handle);
  if (record == nullptr) return -1;
  return record->in_archive != 0 ? CheckKraFileEnd(&record->stream) : CheckPlainFileEnd(record->plain_file);
}

int CheckArcFileIdle(FileHandle handle) {
  OpenFileRecord* record = GetOpenFile(handle);
  if (record == nullptr) return -1;
  // For an archive stream the idle check completes the pending read.
  return record->in_archive != 0 ? CompleteKraFileRead(&record->stream) : CheckPlainFileIdle(record->plain_file);
}

int SetArcDirectory(const char* path) {
  platform::SetCurrentDirectoryA(path);
  return 0;
}

int GetArcDirectory(char* buffer) {
  const uint32_t length = platform::GetCurrentDirectoryA(256, buffer);
  // A failed call, or a path that does not fit in 256 bytes, leaves an empty string; the buffer
  // must hold 256 bytes.
  if (length == 0 || length >= 256) buffer[0] = '\0';
  return 0;
}

}  // namespace tervalo
