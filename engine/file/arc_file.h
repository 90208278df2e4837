// arc_file.h -- the archive-aware set: the archive cache, path resolution and the files open through them.
#pragma once

#include "engine/file/file_table.h"
#include "engine/file/full_path.h"
#include "engine/file/kra_archive.h"
#include "engine/file/kra_file.h"
#include "engine/file/plain_file.h"

namespace tervalo {

inline constexpr int ARCHIVE_CACHE_SIZE = 512;
inline constexpr int OPEN_FILE_TABLE_SIZE = 512;
inline constexpr int ARCHIVE_PATH_SIZE = 256;

struct ArchiveCacheEntry {
  int reference_count;
  KraArchive archive;
  char path[ARCHIVE_PATH_SIZE];       // the upper-case lookup key, e.g. /HOME/ME/GAME/DATA.KRA
  char disk_path[ARCHIVE_PATH_SIZE];  // the archive file as named on disk, e.g. /home/me/game/data.kra
};

struct ArchiveCacheTable {
  ArchiveCacheEntry* entries[ARCHIVE_CACHE_SIZE];
  int live_count;
  char memo_path[ARCHIVE_PATH_SIZE];  // the archive found last (lookup key)
  char memo_disk_path[ARCHIVE_PATH_SIZE];  // the same archive's file as it is named on disk
  int memo_length;                    // memo_path without "." and the extension; 0: no memo
  int memo_index;
};

struct OpenFileRecord {
  int in_archive;
  PlainFileRecord* plain_file;
  int archive_index;
  KraFileStream stream;
};

struct OpenFileTable {
  OpenFileRecord* files[OPEN_FILE_TABLE_SIZE];
  int live_count;
};

struct ArchiveSettings {
  char extension[64];
  int extension_length;
  int plain_first;
  int use_key_string;
  char key_string[16];
};

extern ArchiveCacheTable g_ArchiveCache;
extern OpenFileTable g_OpenFiles;
extern ArchiveSettings g_ArchiveSettings;

// disk_path is the archive file's name on disk; it is opened only when path is not cached yet.
int OpenCachedArchive(int hint, const char* path, const char* disk_path, int whole, int async);
void CloseUnusedArchives();
int ReleaseUnusedArchives();
KraArchive* GetCachedArchive(int index);
void DropArchiveReference(int index);

int ResolveArchivePath(const char* path, int* index, char* archive_path, char* inner_path);

FileHandle OpenArcFile(const char* path, int use_read_cache, int ignored, int async);
int CloseArcFile(FileHandle handle);
int TellArcFile(FileHandle handle);
int SeekArcFile(FileHandle handle, int offset, int origin);
int ReadArcFile(void* buffer, unsigned element_size, unsigned element_count, FileHandle handle);
int CheckArcFileEnd(FileHandle handle);
int CheckArcFileIdle(FileHandle handle);
int SetArcDirectory(const char* path);
int GetArcDirectory(char* buffer);
int FindFirstArcEntry(const char* pattern, FileEntryInfo* info);
int FindNextArcEntry(int find_handle, FileEntryInfo* info);
int EndArcFind(int find_handle);

const FileFunctionTable* GetArcFileFunctionTable();

}  // namespace tervalo
