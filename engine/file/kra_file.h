// kra_file.h -- a file open inside a KRA archive: stored bytes read on demand, packed files unpacked whole.
#pragma once

#include <cstdint>

#include "engine/file/kra_archive.h"

namespace tervalo {

struct KraFileStream {
  KraArchive* archive;
  const uint8_t* entry;
  uint8_t* unpacked_data;
  uint8_t* packed_buffer;
  int end_flag;
  int position;
  int async;
  int async_state;        // 0 nothing pending, 1 the packed block is being read, 2 stored bytes
  int64_t pending_offset;
  uint8_t* pending_target;
  int pending_size;
  int size;               // the entry's data size
  int64_t data_offset;    // absolute position of the file's bytes or packed block
  uint32_t packed_size;   // KRA_NOT_PACKED for a stored file
};

int OpenKraFile(KraFileStream* stream, KraArchive* archive, const char* path, int async);
int ReadKraFile(KraFileStream* stream, void* buffer, int count);
int SeekKraFile(KraFileStream* stream, int offset, int origin);
int TellKraFile(KraFileStream* stream);
int CheckKraFileEnd(KraFileStream* stream);
int CompleteKraFileRead(KraFileStream* stream);
int CloseKraFile(KraFileStream* stream);

}  // namespace tervalo
