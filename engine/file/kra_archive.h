// kra_archive.h -- the KRA archive format, the open archive record, and opening, closing and unpacking.
#pragma once

#include <cstdint>

#include "engine/file/kra_key.h"
#include "engine/file/plain_file.h"

namespace tervalo {

inline constexpr uint16_t KRA_MAGIC = 0x524B;  // 'K', 'R'
inline constexpr int KRA_MAX_VERSION = 4;
inline constexpr int KRA_HEADER_SIZE = 24;     // versions 0 to 3
inline constexpr int KRA_HEADER_SIZE_V4 = 28;
inline constexpr int KRA_DIR_RECORD_SIZE = 16;
inline constexpr int KRA_PACKED_HEAD_SIZE = 9;
inline constexpr uint32_t KRA_NOT_PACKED = 0xFFFFFFFFu;
inline constexpr uint32_t KRA_NO_PARENT = 0xFFFFFFFFu;
inline constexpr uint32_t KRA_ATTRIBUTE_DIRECTORY = 0x10;

inline int KraEntrySize(int version) { return version < 2 ? 40 : 44; }

struct KraHeader {
  uint16_t magic;
  uint16_t version;
  uint32_t header_block_size;
  uint32_t data_area_offset;
  uint32_t header_block_offset;
  uint32_t file_table_offset;
  uint32_t dir_table_offset;
  uint32_t code_page;
};

// A file entry's fields, read out of the header block.
struct KraEntryFields {
  uint32_t name_offset;
  uint32_t attributes;
  uint64_t creation_time;
  uint64_t access_time;
  uint64_t write_time;
  uint32_t data_address;
  uint32_t data_size;
  uint32_t packed_size;  // KRA_NOT_PACKED for a stored file and for versions 0 and 1
};

struct KraArchive {
  KraHeader header;
  int charset;
  PlainFileRecord* file;          // streamed
  uint8_t* image;                 // whole file or caller's image
  uint8_t* header_block;
  const uint8_t* file_table;
  const uint8_t* dir_table;
  const uint8_t* name_table;
  const uint8_t* current_dir;
  KraKey key;
  int memory_image;
  int callers_image;
  int image_size;
  int load_pending;
  PlainFileRecord* loader_file;
  int64_t archive_size;           // bytes of the archive file or image: every offset is checked against it
};

inline uint16_t LoadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t LoadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
inline uint64_t LoadU64(const uint8_t* p) { return LoadU32(p) | (static_cast<uint64_t>(LoadU32(p + 4)) << 32); }

int ClearKraArchive(KraArchive* archive);
int OpenKraArchiveFromImage(KraArchive* archive, void* image, int image_size, const char* key_string);
int OpenKraArchiveWhole(KraArchive* archive, const char* path, const char* key_string, int async);
int OpenKraArchiveStreamed(KraArchive* archive, const char* path, const char* key_string);
int CompleteKraArchiveLoad(KraArchive* archive);
void CompleteKraArchiveLoadWaiting(KraArchive* archive);
uint8_t* GetKraArchiveImage(KraArchive* archive);
int CloseKraArchive(KraArchive* archive);
int ReleaseKraArchive(KraArchive* archive);

// Reads count bytes at the file's position and unscrambles them as lying at position (-1: where
// the read began). Returns the bytes really read.
int ReadKraBytes(int64_t position, PlainFileRecord* file, void* buffer, int count, const KraKey* key);

// Decodes a packed block of block_bytes bytes into output (output_size bytes); with a null output
// only reads the unpacked size. Returns the unpacked size, or -1 for a block that is corrupt, does
// not fit block_bytes or would not fill output_size exactly.
int64_t UnpackKraBlock(const uint8_t* block, int64_t block_bytes, uint8_t* output, int64_t output_size);

// Checked views into the header block: null when the record would lie outside it.
const uint8_t* GetKraDirRecord(const KraArchive* archive, uint32_t dir_offset);
const uint8_t* GetKraEntry(const KraArchive* archive, const uint8_t* dir, uint32_t index);
const uint8_t* GetKraNameRecord(const KraArchive* archive, uint32_t name_offset);
uint32_t GetKraDirEntryCount(const uint8_t* dir);
KraEntryFields ReadKraEntry(const KraArchive* archive, const uint8_t* entry);

}  // namespace tervalo
