// archive_cache.cpp -- open archives shared by path and counted by reference.
#include <cstring>

#include "engine/core/log.h"
#include "engine/core/tracked_memory.h"
#include "engine/file/arc_file.h"

namespace tervalo {

ArchiveCacheTable g_ArchiveCache;
ArchiveSettings g_ArchiveSettings;

namespace {

bool EntryHasPath(int index, const char* path) {
  // The cached path is compared as stored, as an exact match.
  return index >= 0 && index < ARCHIVE_CACHE_SIZE && g_ArchiveCache.entries[index] != nullptr &&
         std::strcmp(g_ArchiveCache.entries[index]->path, path) == 0;
}

}  // namespace

KraArchive* GetCachedArchive(int index) {
  if (index < 0 || index >= ARCHIVE_CACHE_SIZE || g_ArchiveCache.entries[index] == nullptr) return nullptr;
  return &g_ArchiveCache.entries[index]->archive;
}

void DropArchiveReference(int index) {
  if (index < 0 || index >= ARCHIVE_CACHE_SIZE || g_ArchiveCache.entries[index] == nullptr) return;
  // The count never goes below zero; an entry is freed only by CloseUnusedArchives, never here.
  if (g_ArchiveCache.entries[index]->reference_count > 0) g_ArchiveCache.entries[index]->reference_count -= 1;
}

// Returns a slot index with one more reference, or -1. The hint is checked first, then every slot
// for the same path, while the last empty slot seen is remembered.
int OpenCachedArchive(int hint, const char* path, const char* disk_path, int whole, int async) {
  if (std::strlen(path) >= ARCHIVE_PATH_SIZE || (disk_path != nullptr && std::strlen(disk_path) >= ARCHIVE_PATH_SIZE)) {
    return -1;
  }
  if (hint != -1 && EntryHasPath(hint, path)) {
    g_ArchiveCache.entries[hint]->reference_count += 1;
    return hint;
  }
  int free_slot = -1;
  for (int i = 0; i < ARCHIVE_CACHE_SIZE; ++i) {
    if (g_ArchiveCache.entries[i] == nullptr) {
      free_slot = i;
    } else if (std::strcmp(g_ArchiveCache.entries[i]->path, path) == 0) {
      g_ArchiveCache.entries[i]->reference_count += 1;
      return i;
    }
  }
  // A full cache closes the unused archives and fails only if it is still full.
  if (g_ArchiveCache.live_count >= ARCHIVE_CACHE_SIZE) {
    CloseUnusedArchives();
    if (g_ArchiveCache.live_count >= ARCHIVE_CACHE_SIZE) return -1;
  }
  // After closing, or with no empty slot seen, a fresh scan finds the first empty slot.
  if (free_slot == -1 || g_ArchiveCache.entries[free_slot] != nullptr) {
    for (free_slot = 0; free_slot < ARCHIVE_CACHE_SIZE && g_ArchiveCache.entries[free_slot] != nullptr; ++free_slot) {
    }
    if (free_slot == ARCHIVE_CACHE_SIZE) return -1;
  }
  // Without disk_path the call only finds an archive already cached.
  if (disk_path == nullptr) return -1;
  auto* entry = static_cast<ArchiveCacheEntry*>(AllocTrackedMemoryZeroed(sizeof(ArchiveCacheEntry), __FILE__, __LINE__));
  if (entry == nullptr) return -1;
  // The key string is used only when use_key_string is exactly 1.
  const char* key = g_ArchiveSettings.use_key_string == 1 ? g_ArchiveSettings.key_string : nullptr;
  const int opened = whole == 1 ? OpenKraArchiveWhole(&entry->archive, disk_path, key, async)
                                : OpenKraArchiveStreamed(&entry->archive, disk_path, key);
  if (opened != 0) {
    FreeTrackedMemory(entry);
    // The file exists (path resolution found it) but is no archive we can read.
    WriteLogFormat("アーカイブファイル %s を開けませんでした", disk_path);
    return -1;
  }
  // The new entry starts with one reference, the caller's.
  entry->reference_count = 1;
  std::strcpy(entry->path, path);
  std::strcpy(entry->disk_path, disk_path);
  g_ArchiveCache.entries[free_slot] = entry;
  g_ArchiveCache.live_count += 1;
  return free_slot;
}

void CloseUnusedArchives() {
  for (int i = 0; i < ARCHIVE_CACHE_SIZE; ++i) {
    ArchiveCacheEntry* entry = g_ArchiveCache.entries[i];
    // Every entry with no references is closed and freed, and live_count follows.
    if (entry == nullptr || entry->reference_count > 0) continue;
    CloseKraArchive(&entry->archive);
    FreeTrackedMemory(entry);
    g_ArchiveCache.entries[i] = nullptr;
    g_ArchiveCache.live_count -= 1;
  }
}

int ReleaseUnusedArchives() {
  CloseUnusedArchives();
  return 0;
}

}  // namespace tervalo
