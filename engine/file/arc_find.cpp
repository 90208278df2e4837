// arc_find.cpp -- searches through the archive-aware set: inside the covering archive, or on disk.
#include "engine/core/tracked_memory.h"
#include "engine/file/arc_file.h"
#include "engine/file/kra_directory.h"

namespace tervalo {
namespace {

struct ArcFindRecord {
  int in_archive;
  int archive_index;
  KraFindState* archive_find;
  int plain_find;
};

// Find handles are ints, so they name slots of this table rather than record addresses.
constexpr int ARC_FIND_TABLE_SIZE = 256;
// An empty slot is null; a record lives here from its first find to EndArcFind.
ArcFindRecord* g_arc_finds[ARC_FIND_TABLE_SIZE];

ArcFindRecord* GetArcFind(int handle) {
  // Handles outside 0..255 give null, so the calls return -1.
  if (handle < 0 || handle >= ARC_FIND_TABLE_SIZE) return nullptr;
  return g_arc_finds[handle];
}

}  // namespace

// Returns the slot index as the handle, or -1 when the table is full, the allocation fails or
// nothing matches.
int FindFirstArcEntry(const char* pattern, FileEntryInfo* info) {
  int slot = 0;
  while (slot < ARC_FIND_TABLE_SIZE && g_arc_finds[slot] != nullptr) ++slot;
  if (slot == ARC_FIND_TABLE_SIZE) return -1;
  auto* record = static_cast<ArcFindRecord*>(AllocTrackedMemoryZeroed(sizeof(ArcFindRecord), __FILE__, __LINE__));
  if (record == nullptr) return -1;
  int index = -1;
  char inner[ARCHIVE_PATH_SIZE];
  bool found;
  if (ResolveArchivePath(pattern, &index, nullptr, inner) == 0) {
    record->in_archive = 1;
    record->archive_index = index;
    // The archive reference from the resolution is held for the search's whole life and dropped
    // either on failure here or in EndArcFind.
    record->archive_find = StartKraFind(GetCachedArchive(index), inner, info);
    found = record->archive_find != nullptr;
    if (!found) DropArchiveReference(index);
  } else {
    record->plain_find = FindFirstPlainEntry(pattern, info);
    found = record->plain_find != -1;
  }
  if (!found) {
    FreeTrackedMemory(record);
    return -1;
  }
  g_arc_finds[slot] = record;
  return slot;
}

int FindNextArcEntry(int find_handle, FileEntryInfo* info) {
  ArcFindRecord* record = GetArcFind(find_handle);
  if (record == nullptr) return -1;
  if (record->in_archive == 0) return FindNextPlainEntry(record->plain_find, info);
  if (AdvanceKraFind(record->archive_find, info) != 0) return -1;
  // The archive search moves on one entry only after a step that succeeded.
  record->archive_find->next_index += 1;
  return 0;
}

int EndArcFind(int find_handle) {
  ArcFindRecord* record = GetArcFind(find_handle);
  if (record == nullptr) return -1;
  if (record->in_archive != 0) {
    FreeKraFind(record->archive_find);
    DropArchiveReference(record->archive_index);
  } else {
    EndPlainFind(record->plain_find);
  }
  FreeTrackedMemory(record);
  // Clearing the slot makes the handle invalid and free for the next search.
  g_arc_finds[find_handle] = nullptr;
  return 0;
}

const FileFunctionTable* GetArcFileFunctionTable() {
  static const FileFunctionTable set = {
      OpenArcFile,     CloseArcFile,      TellArcFile,      SeekArcFile,
      ReadArcFile,     CheckArcFileEnd,   CheckArcFileIdle, SetArcDirectory,
      GetArcDirectory, FindFirstArcEntry, FindNextArcEntry, EndArcFind,
  };
  return &set;
}

}  // namespace tervalo
