// kra_directory.h -- walking an open archive's directory tree: name keys, lookup, wildcards and searches.
#pragma once

#include <cstdint>

#include "engine/file/file_table.h"
#include "engine/file/kra_archive.h"

namespace tervalo {

inline constexpr int KRA_NAME_KEY_SIZE = 1024;

struct KraNameKey {
  char name[KRA_NAME_KEY_SIZE];  // upper-case bytes, NUL-padded to a 4-byte boundary
  uint16_t parity;
  uint16_t word_count;
};

struct KraFindState {
  KraArchive* archive;
  char pattern[260];
  const uint8_t* directory;
  int next_index;
};

// A component too long for the key gives word count 0, which no name record has.
int MakeKraNameKey(KraNameKey* key, const KraArchive* archive, const char* text, int* length);
int EnterKraSubdirectory(KraArchive* archive, const KraNameKey* key);
int ChangeKraDirectory(KraArchive* archive, const char* path, int restore, KraNameKey* key_out);
// name and directory hold at least 260 bytes; longer parts are cut short.
int SplitKraPath(const char* path, const KraArchive* archive, char* name, char* directory);
int MatchWildcard(const char* name, const char* pattern, const KraArchive* archive);
const uint8_t* FindKraFileEntry(const char* path, KraArchive* archive);
int LocateKraFile(KraArchive* archive, const char* path, int64_t* offset, int* size);

// The search handle is the state; null on failure.
KraFindState* StartKraFind(KraArchive* archive, const char* pattern, FileEntryInfo* info);
int AdvanceKraFind(KraFindState* state, FileEntryInfo* info);
void FreeKraFind(KraFindState* state);

}  // namespace tervalo
