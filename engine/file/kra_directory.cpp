// kra_directory.cpp -- name keys, directory changes, file lookup, wildcards and searches inside a KRA archive.
#include "engine/file/kra_directory.h"

#include <cstring>

#include "engine/core/text.h"
#include "engine/core/tracked_memory.h"
#include "engine/file/plain_file.h"

namespace tervalo {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Double-byte detection follows the archive's own character set, not the global one.
bool IsLead(const char* p, const KraArchive* archive) { return IsLeadByte(p, archive->charset) != 0; }

// Steps over one character: two bytes for a double-byte character whose second byte exists.
const char* NextChar(const char* p, const KraArchive* archive) {
  return (IsLead(p, archive) && p[1] != '\0') ? p + 2 : p + 1;
}

// The cheap checks of word count and parity run first. The bytes are compared only when both
// agree.
bool NameMatchesKey(const KraArchive* archive, const KraEntryFields& fields, const KraNameKey* key) {
  const uint8_t* record = GetKraNameRecord(archive, fields.name_offset);
  if (record == nullptr) return false;
  if (LoadU16(record) != key->word_count || LoadU16(record + 2) != key->parity) return false;
  return std::memcmp(record + 4, key->name, 4u * key->word_count) == 0;
}

// The first entry of dir whose directory bit equals want_directory and whose name is key.
const uint8_t* FindEntryInDir(const KraArchive* archive, const uint8_t* dir, const KraNameKey* key, bool want_directory) {
  if (key->word_count == 0) return nullptr;
  const uint32_t count = GetKraDirEntryCount(dir);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* entry = GetKraEntry(archive, dir, i);
    if (entry == nullptr) return nullptr;  // the rest lies outside the header block
    const KraEntryFields fields = ReadKraEntry(archive, entry);
    const bool is_directory = (fields.attributes & KRA_ATTRIBUTE_DIRECTORY) != 0;
    if (is_directory == want_directory && NameMatchesKey(archive, fields, key)) return entry;
  }
  return nullptr;
}

// Copies a name record's copy (upper-case: copy 0, as written: copy 1) as a NUL-terminated text.
void CopyRecordName(const uint8_t* record, int copy, char* out, size_t out_size) {
  // Each copy ends at its first NUL or at 4 * words bytes, and never goes past out_size - 1 bytes.
  const size_t bytes = 4u * LoadU16(record);
  const uint8_t* text = record + 4 + bytes * static_cast<size_t>(copy);
  size_t n = 0;
  while (n < bytes && n + 1 < out_size && text[n] != 0) {
    out[n] = static_cast<char>(text[n]);
    ++n;
  }
  out[n] = '\0';
}

// Keeps at most 259 bytes plus NUL, so every out buffer must hold 260 bytes.
void CopyBounded(char* out, const char* text, size_t length) {
  if (length > 259) length = 259;
  std::memcpy(out, text, length);
  out[length] = '\0';
}

}  // namespace

// Upper-cases only single-byte a to z and zero-pads to whole 4-byte words, always with at least
// one NUL. Example: "abc" gives "ABC\0" in 1 word; "ABCD" gives 2 words. The parity is the byte
// sum modulo 65536.
int MakeKraNameKey(KraNameKey* key, const KraArchive* archive, const char* text, int* length) {
  int n = 0;
  uint16_t parity = 0;
  bool too_long = false;
  const char* p = text;
  while (*p != '\0' && !IsSeparator(*p)) {
    const char* next = NextChar(p, archive);
    for (const char* b = p; b < next; ++b) {
      char c = *b;
      if (next - p == 1 && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      if (n < KRA_NAME_KEY_SIZE - 4) {
        key->name[n] = c;
      } else {
        too_long = true;
      }
      ++n;
      parity = static_cast<uint16_t>(parity + static_cast<uint8_t>(c));
    }
    p = next;
  }
  // length counts the bytes consumed up to the separator or the end, even for a name that is too
  // long, so callers can still step past it.
  if (length != nullptr) *length = static_cast<int>(p - text);
  if (too_long) {
    key->word_count = 0;  // matches no record
    key->parity = 0;
    key->name[0] = '\0';
    return 0;
  }
  const int words = (n + 4) / 4;
  std::memset(key->name + n, 0, static_cast<size_t>(words * 4 - n));
  key->word_count = static_cast<uint16_t>(words);
  key->parity = parity;
  return 0;
}

int EnterKraSubdirectory(KraArchive* archive, const KraNameKey* key) {
  // Only entries with the directory bit are searched; their data_address is the offset of the
  // subdirectory's record.
  const uint8_t* entry = FindEntryInDir(archive, archive->current_dir, key, true);
  if (entry == nullptr) return -1;
  const uint8_t* dir = GetKraDirRecord(archive, ReadKraEntry(archive, entry).data_address);
  if (dir == nullptr) return -1;
  archive->current_dir = dir;
  return 0;
}

int ChangeKraDirectory(KraArchive* archive, const char* path, int restore, KraNameKey* key_out) {
  // ".", a lone separator and ".." are special only as the whole path. Inside a longer path, each
  // component is looked up as a name.
  if (std::strcmp(path, ".") == 0) return 0;
  if (std::strcmp(path, "\\") == 0 || std::strcmp(path, "/") == 0) {
    archive->current_dir = archive->dir_table;
    return 0;
  }
  if (std::strcmp(path, "..") == 0) {
    // The root has no parent, so ".." at the root fails and the current directory stays where it
    // was.
    if (archive->current_dir == archive->dir_table) return -1;
    const uint32_t parent = LoadU32(archive->current_dir + 4);
    const uint8_t* dir = parent == KRA_NO_PARENT ? nullptr : GetKraDirRecord(archive, parent);
    if (dir == nullptr) return -1;
    archive->current_dir = dir;
    return 0;
  }
  const uint8_t* start = archive->current_dir;
  KraNameKey key;
  key.word_count = 0;
  int result = 0;
  const char* p = path;
  for (;;) {
    // A separator anywhere in the walk restarts from the root, so "/A" is resolved from the root
    // whatever the current directory is.
    if (IsSeparator(*p)) {
      archive->current_dir = archive->dir_table;
      ++p;
      if (*p == '\0') break;
      continue;
    }
    int length = 0;
    MakeKraNameKey(&key, archive, p, &length);
    if (EnterKraSubdirectory(archive, &key) != 0) {
      // With restore 0, a failed walk leaves current_dir at the deepest directory reached.
      if (restore != 0) archive->current_dir = start;
      result = -1;
      break;
    }
    p += length;
    // A single trailing separator ends the walk, so "A/B/" works like "A/B".
    if (*p == '\0' || (IsSeparator(*p) && p[1] == '\0')) break;
    ++p;
  }
  // key_out receives the key of the last component tried. Its word_count is 0 when no component
  // was looked up.
  if (key_out != nullptr) *key_out = key;
  return result;
}

int SplitKraPath(const char* path, const KraArchive* archive, char* name, char* directory) {
  const char* split = nullptr;
  // The scan steps whole characters, so a second byte that equals '\\', '/' or ':' is never taken
  // for a split point.
  for (const char* p = path; *p != '\0'; p = NextChar(p, archive)) {
    if (IsSeparator(*p) || *p == ':') split = p;
  }
  if (split == nullptr) {
    if (name != nullptr) CopyBounded(name, path, std::strlen(path));
    if (directory != nullptr) directory[0] = '\0';
  } else {
    if (name != nullptr) CopyBounded(name, split + 1, std::strlen(split + 1));
    if (directory != nullptr) CopyBounded(directory, path, static_cast<size_t>(split - path));
  }
  return 0;
}

// Returns 0 for a match and -1 otherwise. Example: "*.TXT" against "README.TXT" skips the '*',
// finds the first '.', and then matches "TXT" against "TXT".
int MatchWildcard(const char* name, const char* pattern, const KraArchive* archive) {
  const char* n = name;
  const char* p = pattern;
  // No backtracking: after a '*' matching resumes behind the first occurrence of the next byte.
  for (;;) {
    if (*p == '\0' && *n == '\0') return 0;
    if (*p == '\0' || *n == '\0') return -1;
    // A double-byte character in the pattern must appear literally; neither '?' nor '*' stands in
    // for one.
    if (IsLead(p, archive) && p[1] != '\0') {
      if (n[0] != p[0] || n[1] != p[1]) return -1;
      p += 2;
      n += 2;
    } else if (*p == '*') {
      while (*p == '*') ++p;
      if (*p == '\0') return 0;
      const char* found = std::strchr(n, *p);
      if (found == nullptr) return -1;
      n = found + 1;
      ++p;
    } else if (*p == '?') {
      ++p;
      ++n;
    } else {
      if (*p != *n) return -1;
      ++p;
      ++n;
    }
  }
}

// Only non-directory entries are found. current_dir is restored on every path, so a lookup never
// moves the archive's current directory.
const uint8_t* FindKraFileEntry(const char* path, KraArchive* archive) {
  const char* last = nullptr;
  for (const char* p = path; *p != '\0'; p = NextChar(p, archive)) {
    if (IsSeparator(*p)) last = p;
  }
  const uint8_t* saved = archive->current_dir;
  const char* file_name = path;
  if (last != nullptr) {
    char directory[KRA_NAME_KEY_SIZE];
    const size_t length = static_cast<size_t>(last - path);
    // A directory part too long for the buffer fails the lookup, instead of being cut short.
    if (length >= sizeof directory) return nullptr;
    std::memcpy(directory, path, length);
    directory[length] = '\0';
    // A path like "/NAME" has an empty directory part, which means the root.
    if (length == 0) {
      archive->current_dir = archive->dir_table;
    } else if (ChangeKraDirectory(archive, directory, 0, nullptr) != 0) {
      archive->current_dir = saved;
      return nullptr;
    }
    file_name = last + 1;
  }
  KraNameKey key;
  MakeKraNameKey(&key, archive, file_name, nullptr);
  const uint8_t* entry = FindEntryInDir(archive, archive->current_dir, &key, false);
  archive->current_dir = saved;
  return entry;
}

// offset is absolute in the archive: the data area start plus the entry's address. size is the
// entry's data_size.
int LocateKraFile(KraArchive* archive, const char* path, int64_t* offset, int* size) {
  CompleteKraArchiveLoadWaiting(archive);
  const uint8_t* entry = FindKraFileEntry(path, archive);
  if (entry == nullptr) return -1;
  const KraEntryFields fields = ReadKraEntry(archive, entry);
  if (offset != nullptr) *offset = int64_t{archive->header.data_area_offset} + fields.data_address;
  if (size != nullptr) *size = static_cast<int>(fields.data_size);
  return 0;
}

// The state is allocated zeroed, so the search starts at index 0. The pattern and the directory
// are upper-cased to match the upper-case copies of the name records.
KraFindState* StartKraFind(KraArchive* archive, const char* pattern, FileEntryInfo* info) {
  CompleteKraArchiveLoadWaiting(archive);
  auto* state = static_cast<KraFindState*>(AllocTrackedMemoryZeroed(sizeof(KraFindState), __FILE__, __LINE__));
  if (state == nullptr) return nullptr;
  char directory[260];
  SplitKraPath(pattern, archive, state->pattern, directory);
  UpperCaseString(state->pattern);
  UpperCaseString(directory);
  state->archive = archive;
  state->directory = archive->current_dir;
  // The directory is resolved from the current one and then current_dir is put back; the search
  // keeps its own directory pointer.
  if (directory[0] != '\0') {
    const uint8_t* saved = archive->current_dir;
    const int changed = ChangeKraDirectory(archive, directory, 0, nullptr);
    state->directory = archive->current_dir;
    archive->current_dir = saved;
    if (changed != 0) {
      FreeTrackedMemory(state);
      return nullptr;
    }
  }
  if (AdvanceKraFind(state, info) != 0) {
    FreeTrackedMemory(state);
    return nullptr;
  }
  // AdvanceKraFind leaves next_index on the match it returned. Each caller must step past it
  // before calling again, or the same entry is returned once more.
  state->next_index += 1;
  return state;
}

int AdvanceKraFind(KraFindState* state, FileEntryInfo* info) {
  const KraArchive* archive = state->archive;
  const bool at_root = state->directory == archive->dir_table;
  // Index 0 is "." and index 1 is ".."; the root offers only ".". Real entries follow these
  // synthetic ones.
  const int64_t synthetic = at_root ? 1 : 2;
  const int64_t total = synthetic + GetKraDirEntryCount(state->directory);
  for (int64_t i = state->next_index; i < total; ++i) {
    char name[KRA_NAME_KEY_SIZE];
    const uint8_t* record = nullptr;
    KraEntryFields fields{};
    if (i < synthetic) {
      std::strcpy(name, i == 0 ? "." : "..");
    } else {
      const uint8_t* entry = GetKraEntry(archive, state->directory, static_cast<uint32_t>(i - synthetic));
      // An entry outside the header block ends the search, but a bad name record skips only that
      // one entry.
      if (entry == nullptr) break;
      fields = ReadKraEntry(archive, entry);
      record = GetKraNameRecord(archive, fields.name_offset);
      if (record == nullptr) continue;
      CopyRecordName(record, 0, name, sizeof name);
    }
    if (MatchWildcard(name, state->pattern, archive) != 0) continue;
    state->next_index = static_cast<int>(i);
    if (info != nullptr) {
      std::memset(info, 0, sizeof *info);
      // Synthetic entries are reported as directories, with zero size and zero times.
      if (record == nullptr) {
        std::strcpy(info->name, name);
        info->is_directory = 1;
      } else {
        // The match is made on the upper-case copy, but the name reported is the copy as written.
        CopyRecordName(record, 1, info->name, sizeof info->name);
        info->is_directory = (fields.attributes & KRA_ATTRIBUTE_DIRECTORY) != 0 ? 1 : 0;
        info->size_low = fields.data_size;
        ConvertFileTimeToDate(fields.creation_time, &info->creation_time);
        ConvertFileTimeToDate(fields.write_time, &info->last_write_time);
      }
    }
    return 0;
  }
  // Once the entries run out, next_index is parked at the total, so any further call fails at
  // once.
  state->next_index = total > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(total);
  return -1;
}

void FreeKraFind(KraFindState* state) { FreeTrackedMemory(state); }

}  // namespace tervalo
