// path_resolution.cpp -- finds the KRA archive that stands in for a leading folder of a path.
#include <cstring>

#include "engine/core/text.h"
#include "engine/file/arc_file.h"

namespace tervalo {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

const char* ArchiveExtension() {
  return g_ArchiveSettings.extension_length != 0 ? g_ArchiveSettings.extension : "KRA";
}

// The archive for the folder disk_full[0, end) lies beside it, its name matched without regard
// to case; disk_path receives it as named on disk.
bool FindArchiveOnDisk(const char* disk_full, int parent_end, int end, char* disk_path) {
  char parent[FULL_PATH_SIZE];
  char name[FULL_PATH_SIZE];
  char found[FULL_PATH_SIZE];
  const int name_length = end - parent_end - 1;
  const char* extension = ArchiveExtension();
  if (name_length <= 0 || name_length + 1 + static_cast<int>(std::strlen(extension)) >= FULL_PATH_SIZE) return false;
  if (parent_end == 0) {
    std::strcpy(parent, "/");
  } else {
    std::memcpy(parent, disk_full, static_cast<size_t>(parent_end));
    parent[parent_end] = '\0';
  }
  std::memcpy(name, disk_full + parent_end + 1, static_cast<size_t>(name_length));
  name[name_length] = '.';
  std::strcpy(name + name_length + 1, extension);
  if (platform::FindNameInFolderNoCase(parent, name, found, sizeof found) == 0) return false;
  const int total = parent_end + 1 + static_cast<int>(std::strlen(found));
  if (total >= ARCHIVE_PATH_SIZE) return false;
  std::memcpy(disk_path, disk_full, static_cast<size_t>(parent_end));
  disk_path[parent_end] = '/';
  std::strcpy(disk_path + parent_end + 1, found);
  return true;
}

int FinishResolve(int index, const char* inner, int* index_out, char* archive_path, char* inner_path) {
  if (index_out != nullptr) *index_out = index;
  if (archive_path != nullptr) std::strcpy(archive_path, g_ArchiveCache.memo_path);
  if (inner_path != nullptr) std::strcpy(inner_path, inner);
  return 0;
}

}  // namespace

int ResolveArchivePath(const char* path, int* index_out, char* archive_path, char* inner_path) {
  // The upper-case path is the lookup key; the case-kept one, built the same way and so of the
  // same shape, names the folders on disk.
  char full[ARCHIVE_PATH_SIZE];
  char disk_full[ARCHIVE_PATH_SIZE];
  if (MakeUpperFullPath(full, path) != 0 || BuildFullPath(path, nullptr, 0, disk_full, ARCHIVE_PATH_SIZE) != 0 ||
      std::strlen(full) != std::strlen(disk_full)) {
    return -1;
  }
  const int memo_length = g_ArchiveCache.memo_length;
  if (memo_length != 0 && std::strncmp(full, g_ArchiveCache.memo_path, static_cast<size_t>(memo_length)) == 0 &&
      IsSeparator(full[memo_length])) {
    const int index = OpenCachedArchive(g_ArchiveCache.memo_index, g_ArchiveCache.memo_path,
                                        g_ArchiveCache.memo_disk_path, 0, 0);
    if (index == -1) return -1;
    g_ArchiveCache.memo_index = index;
    return FinishResolve(index, full + memo_length + 1, index_out, archive_path, inner_path);
  }
  const char* extension = ArchiveExtension();
  const int extension_length = static_cast<int>(std::strlen(extension));
  int prefix_end = 0;  // full[0, prefix_end) is the folder the next component lies in
  const char* p = full + 1;
  for (;;) {
    const char* start = p;
    while (*p != '\0' && !IsSeparator(*p)) p += (IsLeadByte(p, g_CharSetIndex) != 0 && p[1] != '\0') ? 2 : 1;
    // The last component, the file name, is never tried as an archive.
    if (*p == '\0' || p == start) return -1;
    const int end = static_cast<int>(p - full);
    if (end + 1 + extension_length < ARCHIVE_PATH_SIZE) {
      char candidate[ARCHIVE_PATH_SIZE];
      std::memcpy(candidate, full, static_cast<size_t>(end));
      candidate[end] = '.';
      std::strcpy(candidate + end + 1, extension);
      char disk_path[ARCHIVE_PATH_SIZE];
      int index = -1;
      // A cached archive needs no look at the disk.
      for (int i = 0; i < ARCHIVE_CACHE_SIZE && index == -1; ++i) {
        if (g_ArchiveCache.entries[i] != nullptr && std::strcmp(g_ArchiveCache.entries[i]->path, candidate) == 0) {
          index = OpenCachedArchive(i, candidate, nullptr, 0, 0);
          std::strcpy(disk_path, g_ArchiveCache.entries[i]->disk_path);
        }
      }
      if (index == -1 && FindArchiveOnDisk(disk_full, prefix_end, end, disk_path)) {
        index = OpenCachedArchive(-1, candidate, disk_path, 0, 0);
      }
      if (index != -1) {
        std::strcpy(g_ArchiveCache.memo_path, candidate);
        std::strcpy(g_ArchiveCache.memo_disk_path, disk_path);
        g_ArchiveCache.memo_length = end;
        g_ArchiveCache.memo_index = index;
        return FinishResolve(index, p + 1, index_out, archive_path, inner_path);
      }
    }
    prefix_end = end;
    ++p;
  }
}

}  // namespace tervalo
