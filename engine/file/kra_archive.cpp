// kra_archive.cpp -- opens and closes KRA archives: from a memory image, read whole, or streamed from the file.
#include "engine/file/kra_archive.h"

#include <climits>
#include <cstring>

#include "engine/core/tracked_memory.h"
#include "platform/kernel/clock.h"

namespace tervalo {
namespace {

// Gives the character-set index used by IsLeadByte when archive names are scanned. Any code page
// not listed, including the 0 that headers before version 4 carry, gives 0.
int CharSetFromCodePage(uint32_t code_page) {
  switch (code_page) {
    case 932: return 1;
    case 949: return 2;
    case 950: return 3;
    case 936: return 4;
    default: return 0;
  }
}

// Works on a copy, so the caller's bytes stay scrambled and another key can still be tried on
// them.
bool HasMagic(const uint8_t* first_bytes, const KraKey* key) {
  uint8_t copy[8];
  std::memcpy(copy, first_bytes, sizeof copy);
  ScrambleKraBytes(sizeof copy, copy, 0, key);
  return LoadU16(copy) == KRA_MAGIC;
}

// Picks the key that reveals the magic in the first 8 (scrambled) bytes.
bool ChooseKey(const uint8_t* first_bytes, const char* key_string, KraKey* key) {
  // On failure, key is left holding the second key rather than the first.
  MakeKraKey(key_string, key);
  if (HasMagic(first_bytes, key)) return true;
  MakeSecondKraKey(key);
  return HasMagic(first_bytes, key);
}

// All fields are little-endian. Only version 4 carries a code page, at offset 24; older versions
// get 0.
void ParseHeader(const uint8_t* bytes, int version_4, KraHeader* header) {
  header->magic = LoadU16(bytes);
  header->version = LoadU16(bytes + 2);
  header->header_block_size = LoadU32(bytes + 4);
  header->data_area_offset = LoadU32(bytes + 8);
  header->header_block_offset = LoadU32(bytes + 12);
  header->file_table_offset = LoadU32(bytes + 16);
  header->dir_table_offset = LoadU32(bytes + 20);
  header->code_page = version_4 ? LoadU32(bytes + 24) : 0;
}

// Everything later reads relies on these checks: the header block lies inside the archive and
// holds the root directory record and the start of the file table.
bool CheckLayout(const KraHeader& h, int64_t archive_size) {
  // The sums are taken in 64 bits, so 32-bit offsets cannot wrap. Example: with archive_size 1000,
  // a header_block_offset of 900 and a block of 200 give 1100, which is rejected.
  if (h.version > KRA_MAX_VERSION) return false;
  const int64_t block = h.header_block_size;
  if (block > INT_MAX || int64_t{h.header_block_offset} + block > archive_size) return false;
  if (int64_t{h.file_table_offset} > block) return false;
  if (int64_t{h.dir_table_offset} + KRA_DIR_RECORD_SIZE > block) return false;
  return int64_t{h.data_area_offset} <= archive_size;
}

// Offsets of name records are relative to the start of the header block. Searches and lookups
// begin in the root directory record.
void SetTables(KraArchive* archive) {
  archive->charset = CharSetFromCodePage(archive->header.code_page);
  archive->name_table = archive->header_block;
  archive->file_table = archive->header_block + archive->header.file_table_offset;
  archive->dir_table = archive->header_block + archive->header.dir_table_offset;
  archive->current_dir = archive->dir_table;
}

// Spins, yielding the time slice, until the pending read of file has finished.
void WaitIdle(PlainFileRecord* file) {
  while (CheckPlainFileIdle(file) == 0) platform::Sleep(0);
}

// Reads the header and the header block of an archive file into archive (a buffer of its own).
bool ReadHeaderFromFile(KraArchive* archive, PlainFileRecord* file, const char* key_string) {
  uint8_t bytes[KRA_HEADER_SIZE_V4] = {};
  // The first 8 bytes are unscrambled as lying at archive position 0. The remaining header bytes
  // are read with position 8, so each byte is unscrambled for its real place.
  if (ReadPlainFile(bytes, 8, 1, file) != 1) return false;
  WaitIdle(file);
  if (GetPlainFileLastReadSize(file) != 8) return false;
  if (!ChooseKey(bytes, key_string, &archive->key)) return false;
  ScrambleKraBytes(8, bytes, 0, &archive->key);
  const int version = LoadU16(bytes + 2);
  if (version > KRA_MAX_VERSION) return false;
  const int rest = (version == 4 ? KRA_HEADER_SIZE_V4 : KRA_HEADER_SIZE) - 8;
  if (ReadKraBytes(8, file, bytes + 8, rest, &archive->key) != rest) return false;
  ParseHeader(bytes, version == 4, &archive->header);
  archive->archive_size = file->size;
  if (!CheckLayout(archive->header, archive->archive_size)) return false;
  // CheckLayout has already limited the block size to INT_MAX, so this narrowing cannot overflow.
  // A block of 0 still gets a 1-byte allocation, so a null result always means the allocation
  // failed.
  const int block_size = static_cast<int>(archive->header.header_block_size);
  archive->header_block = static_cast<uint8_t*>(AllocTrackedMemory(block_size > 0 ? block_size : 1, __FILE__, __LINE__));
  if (archive->header_block == nullptr) return false;
  if (SeekPlainFile(file, static_cast<int>(archive->header.header_block_offset), 0) != 0) return false;
  // Position -1 makes ReadKraBytes unscramble from the position after the seek, which is
  // header_block_offset.
  if (ReadKraBytes(-1, file, archive->header_block, block_size, &archive->key) != block_size) return false;
  SetTables(archive);
  return true;
}

// Closes the file and frees the buffers the archive owns; a caller's image is never freed. The
// record is then zeroed, so it reads as closed again.
void FailOpen(KraArchive* archive, PlainFileRecord* file) {
  if (file != nullptr) ClosePlainFile(file);
  FreeTrackedMemory(archive->header_block);
  if (archive->callers_image == 0) FreeTrackedMemory(archive->image);
  ClearKraArchive(archive);
}

}  // namespace

// With file and image both null, the archive counts as closed; every open function requires that
// state.
int ClearKraArchive(KraArchive* archive) {
  std::memset(archive, 0, sizeof *archive);
  return 0;
}

// Returns the bytes actually read, which can be fewer than count. Both a failed read and a count
// of 0 or less give 0, not -1.
int ReadKraBytes(int64_t position, PlainFileRecord* file, void* buffer, int count, const KraKey* key) {
  if (count <= 0) return 0;
  const int start = TellPlainFile(file);
  if (ReadPlainFile(buffer, static_cast<unsigned>(count), 1, file) != 1) return 0;
  WaitIdle(file);
  const int got = GetPlainFileLastReadSize(file);
  ScrambleKraBytes(got, buffer, position == -1 ? start : position, key);
  return got;
}

// Only the header and the header block are kept in memory; archive->file stays open for reading
// file data later.
int OpenKraArchiveStreamed(KraArchive* archive, const char* path, const char* key_string) {
  if (archive->file != nullptr || archive->image != nullptr) return -1;
  std::memset(&archive->header, 0, sizeof archive->header);
  PlainFileRecord* file = OpenPlainFile(path, 0, 1, 1);
  if (file == nullptr) return -1;
  if (!ReadHeaderFromFile(archive, file, key_string)) {
    FailOpen(archive, file);
    return -1;
  }
  archive->file = file;
  return 0;
}

// The header block is read first into its own buffer. The file is then rewound and read whole into
// image. archive->file stays null, so closing frees both image and header_block.
int OpenKraArchiveWhole(KraArchive* archive, const char* path, const char* key_string, int async) {
  if (archive->file != nullptr || archive->image != nullptr) return -1;
  std::memset(&archive->header, 0, sizeof archive->header);
  PlainFileRecord* file = OpenPlainFile(path, 0, 1, 1);
  if (file == nullptr) return -1;
  archive->image_size = file->size;
  archive->image = static_cast<uint8_t*>(AllocTrackedMemory(file->size > 0 ? file->size : 1, __FILE__, __LINE__));
  if (archive->image == nullptr || !ReadHeaderFromFile(archive, file, key_string) || SeekPlainFile(file, 0, 0) != 0 ||
      ReadPlainFile(archive->image, static_cast<unsigned>(file->size), 1, file) != 1) {
    FailOpen(archive, file);
    return -1;
  }
  // The image is still scrambled and may still be arriving; CompleteKraArchiveLoad finishes both
  // steps.
  archive->load_pending = 1;
  archive->loader_file = file;
  archive->memory_image = 1;
  // With async 0 the open blocks here until the image is loaded and unscrambled.
  if (async == 0) CompleteKraArchiveLoadWaiting(archive);
  return 0;
}

// Returns 1 once nothing is pending, and 0 while the read is still busy, so callers poll until it
// gives 1.
int CompleteKraArchiveLoad(KraArchive* archive) {
  if (archive->load_pending == 0) return 1;
  if (CheckPlainFileIdle(archive->loader_file) == 0) return 0;
  const int got = GetPlainFileLastReadSize(archive->loader_file);
  // A file cut short while it was read leaves zeros, never stale memory.
  if (got < archive->image_size) std::memset(archive->image + got, 0, static_cast<size_t>(archive->image_size - got));
  ClosePlainFile(archive->loader_file);
  archive->loader_file = nullptr;
  // Unscrambling starts only after the read has ended, since the whole image range is unscrambled
  // from position 0.
  ScrambleKraBytes(archive->image_size, archive->image, 0, &archive->key);
  archive->load_pending = 0;
  return 1;
}

void CompleteKraArchiveLoadWaiting(KraArchive* archive) {
  while (CompleteKraArchiveLoad(archive) == 0) platform::Sleep(0);
}

// Unscrambles the caller's buffer in place and points header_block into it, so no copy is made.
// The caller's buffer must stay alive until the archive is closed.
int OpenKraArchiveFromImage(KraArchive* archive, void* image, int image_size, const char* key_string) {
  if (archive->file != nullptr || archive->image != nullptr) return -1;
  auto* bytes = static_cast<uint8_t*>(image);
  if (bytes == nullptr || image_size < KRA_HEADER_SIZE) return -1;
  if (!ChooseKey(bytes, key_string, &archive->key)) return -1;
  ScrambleKraBytes(image_size, bytes, 0, &archive->key);
  const int version = LoadU16(bytes + 2);
  const bool fits = version <= KRA_MAX_VERSION && (version < 4 || image_size >= KRA_HEADER_SIZE_V4);
  if (fits) ParseHeader(bytes, version == 4, &archive->header);
  if (!fits || !CheckLayout(archive->header, image_size)) {
    // Scrambling the same range a second time is how the caller's bytes are handed back after a
    // rejected image.
    ScrambleKraBytes(image_size, bytes, 0, &archive->key);
    ClearKraArchive(archive);
    return -1;
  }
  archive->image = bytes;
  archive->image_size = image_size;
  archive->archive_size = image_size;
  archive->header_block = bytes + archive->header.header_block_offset;
  archive->memory_image = 1;
  archive->callers_image = 1;
  SetTables(archive);
  return 0;
}

// Waits for any pending load to finish first. Gives null for a streamed archive.
uint8_t* GetKraArchiveImage(KraArchive* archive) {
  CompleteKraArchiveLoadWaiting(archive);
  return archive->memory_image != 0 ? archive->image : nullptr;
}

// Streamed archives close the file; a caller's image is scrambled back and not freed; a whole-file
// image and its header block are freed. Closing an archive that is already closed does nothing and
// returns 0.
int CloseKraArchive(KraArchive* archive) {
  if (archive->file == nullptr && archive->image == nullptr) return 0;
  CompleteKraArchiveLoadWaiting(archive);
  if (archive->file != nullptr) {
    ClosePlainFile(archive->file);
    FreeTrackedMemory(archive->header_block);
  } else if (archive->callers_image != 0) {
    ScrambleKraBytes(archive->image_size, archive->image, 0, &archive->key);
  } else {
    FreeTrackedMemory(archive->image);
    FreeTrackedMemory(archive->header_block);
  }
  return ClearKraArchive(archive);
}

int ReleaseKraArchive(KraArchive* archive) {
  CloseKraArchive(archive);
  return ClearKraArchive(archive);
}

// dir_offset is relative to the directory table. Example: with dir_table_offset 100, dir_offset 32
// and a block of 140 bytes, the record would end at 148, so the result is null.
const uint8_t* GetKraDirRecord(const KraArchive* archive, uint32_t dir_offset) {
  const int64_t at = int64_t{archive->header.dir_table_offset} + dir_offset;
  if (at + KRA_DIR_RECORD_SIZE > int64_t{archive->header.header_block_size}) return nullptr;
  return archive->header_block + at;
}

// A directory record is 16 bytes: the parent offset is at +4, the entry count at +8, and the
// offset of the first entry within the file table at +12.
uint32_t GetKraDirEntryCount(const uint8_t* dir) { return LoadU32(dir + 8); }

// Entries of one directory lie one after another. Their size depends on the version: 40 bytes
// before version 2 and 44 bytes from then on.
const uint8_t* GetKraEntry(const KraArchive* archive, const uint8_t* dir, uint32_t index) {
  const int size = KraEntrySize(archive->header.version);
  const int64_t at = int64_t{archive->header.file_table_offset} + LoadU32(dir + 12) + int64_t{index} * size;
  if (at + size > int64_t{archive->header.header_block_size}) return nullptr;
  return archive->header_block + at;
}

// A name record is a 4-byte head (word count, then parity) followed by two copies of 4 * words
// bytes each: the upper-case key and the name as written. Both copies must fit in the block.
const uint8_t* GetKraNameRecord(const KraArchive* archive, uint32_t name_offset) {
  const int64_t block = archive->header.header_block_size;
  if (int64_t{name_offset} + 4 > block) return nullptr;
  const uint8_t* record = archive->header_block + name_offset;
  if (int64_t{name_offset} + 4 + 8 * int64_t{LoadU16(record)} > block) return nullptr;
  return record;
}

KraEntryFields ReadKraEntry(const KraArchive* archive, const uint8_t* entry) {
  KraEntryFields f{};
  f.name_offset = LoadU32(entry);
  f.attributes = LoadU32(entry + 4);
  f.creation_time = LoadU64(entry + 8);
  f.access_time = LoadU64(entry + 16);
  f.write_time = LoadU64(entry + 24);
  f.data_address = LoadU32(entry + 32);
  f.data_size = LoadU32(entry + 36);
  // Versions below 2 have no packed size field and are reported as stored.
  f.packed_size = archive->header.version >= 2 ? LoadU32(entry + 40) : KRA_NOT_PACKED;
  return f;
}

}  // namespace tervalo
