// kra_file.cpp -- reads a file inside a KRA archive: stored bytes on demand, packed files unpacked at open.
#include "engine/file/kra_file.h"

#include <climits>
#include <cstring>

#include "engine/core/log.h"
#include "engine/core/tracked_memory.h"
#include "engine/file/kra_directory.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/sync.h"

namespace tervalo {
namespace {

// The longest output a code stream can give per byte of it (a 4-byte reference copies 8195 bytes).
constexpr int64_t KRA_MAX_EXPANSION = 2049;

// Rejects entries whose bytes would run past the archive end, or whose data size could not be held
// in an int position. For a packed entry, the claimed data size must also be reachable from the
// code bytes after the head at the worst expansion. For example, if the head is 9 bytes, a
// 100-byte block allows at most 91 * 2049 = 186459 bytes. This bounds the buffer OpenKraFile
// allocates before decoding.
bool EntryFitsArchive(const KraArchive* archive, const KraEntryFields& f, int64_t data_offset, bool packed) {
  if (f.data_size > INT_MAX) return false;
  if (!packed) return data_offset + f.data_size <= archive->archive_size;
  if (f.packed_size < KRA_PACKED_HEAD_SIZE || data_offset + f.packed_size > archive->archive_size) return false;
  return int64_t{f.data_size} <= (int64_t{f.packed_size} - KRA_PACKED_HEAD_SIZE) * KRA_MAX_EXPANSION;
}

// An archive's file has one position. A seek and the read after it must not interleave with another
// thread's: a movie's decode thread and the sound feeder read archives besides the main thread.
class ArchiveReadLock {
 public:
  // Scoped guard: constructing it enters the one process-wide section and destruction leaves it,
  // so the lock covers the rest of the enclosing block.
  ArchiveReadLock() { platform::EnterCriticalSection(Section()); }
  ~ArchiveReadLock() { platform::LeaveCriticalSection(Section()); }

 private:
  static platform::CRITICAL_SECTION* Section() {
    // A function-local static builds the section on first use, so no separate setup call has to
    // run before the first archive read.
    static platform::CRITICAL_SECTION section = [] {
      platform::CRITICAL_SECTION made;
      platform::InitializeCriticalSection(&made);
      return made;
    }();
    return &section;
  }
};

void ReportBrokenFile() { WriteLogText("アーカイブ内のファイルのデータが壊れています\n"); }

// Nulls both pointers after release, so the stream never points at freed memory and a later close
// does not release them twice.
void FreeStreamBuffers(KraFileStream* stream) {
  FreeTrackedMemory(stream->unpacked_data);
  FreeTrackedMemory(stream->packed_buffer);
  stream->unpacked_data = nullptr;
  stream->packed_buffer = nullptr;
}

// Unpacks the packed buffer into the unpacked data; a corrupt block leaves an empty file.
void UnpackPackedBuffer(KraFileStream* stream, int got) {
  // Runs only when an asynchronous packed read completes. On a decode failure the open has already
  // succeeded, so the stream stays usable but reads as 0 bytes, where the synchronous path in
  // OpenKraFile fails the open instead.
  if (UnpackKraBlock(stream->packed_buffer, got, stream->unpacked_data, stream->size) < 0) {
    ReportBrokenFile();
    stream->size = 0;
  }
  FreeTrackedMemory(stream->packed_buffer);
  stream->packed_buffer = nullptr;
}

// Every accessor calls this first so position, size and buffers are not used while a background
// read into them is outstanding; it polls once a millisecond.
void WaitForPendingRead(KraFileStream* stream) {
  if (stream->async == 0 || stream->async_state == 0) return;
  while (CompleteKraFileRead(stream) == 0) platform::Sleep(1);
}

}  // namespace

// Returns 0 on success and -1 if no entry is found, the entry is corrupt or memory runs out. A
// stored file only records where its bytes lie and is read on demand. A packed file gets its full
// unpacked size at once and is decoded from the memory image, from disk now, or after an
// asynchronous read that CompleteKraFileRead finishes.
int OpenKraFile(KraFileStream* stream, KraArchive* archive, const char* path, int async) {
  CompleteKraArchiveLoadWaiting(archive);
  const uint8_t* entry = FindKraFileEntry(path, archive);
  if (entry == nullptr) return -1;
  const KraEntryFields fields = ReadKraEntry(archive, entry);
  const bool packed = fields.packed_size != KRA_NOT_PACKED;
  // Entry addresses are relative to the data area; the 64-bit sum cannot overflow before the
  // bounds check.
  const int64_t data_offset = int64_t{archive->header.data_area_offset} + fields.data_address;
  if (!EntryFitsArchive(archive, fields, data_offset, packed)) {
    ReportBrokenFile();
    return -1;
  }
  // Cleared only after validation, so a failed lookup leaves the caller's struct as it was.
  std::memset(stream, 0, sizeof *stream);
  stream->archive = archive;
  stream->entry = entry;
  stream->async = async;
  stream->size = static_cast<int>(fields.data_size);
  stream->data_offset = data_offset;
  stream->packed_size = fields.packed_size;
  if (!packed) return 0;

  // A zero-size file still gets one byte, so a null result always means the allocation failed.
  stream->unpacked_data = static_cast<uint8_t*>(AllocTrackedMemory(stream->size > 0 ? stream->size : 1, __FILE__, __LINE__));
  if (stream->unpacked_data == nullptr) return -1;
  if (archive->memory_image != 0) {
    if (UnpackKraBlock(archive->image + data_offset, fields.packed_size, stream->unpacked_data, stream->size) < 0) {
      ReportBrokenFile();
      FreeStreamBuffers(stream);
      return -1;
    }
    return 0;
  }
  stream->packed_buffer = static_cast<uint8_t*>(AllocTrackedMemory(fields.packed_size, __FILE__, __LINE__));
  ArchiveReadLock lock;
  // The lock is held from the seek until return, so no other thread moves the file position
  // between this seek and the read started below.
  if (stream->packed_buffer == nullptr || SeekPlainFile(archive->file, static_cast<int>(data_offset), 0) != 0) {
    FreeStreamBuffers(stream);
    return -1;
  }
  // Kept because the key is applied by absolute file position, and the asynchronous completion
  // needs to know where the bytes came from.
  stream->pending_offset = data_offset;
  if (async != 0) {
    // This only starts the read. The bytes arrive scrambled; state 1 tells CompleteKraFileRead to
    // descramble and unpack them.
    ReadPlainFile(stream->packed_buffer, fields.packed_size, 1, archive->file);
    stream->async_state = 1;
    return 0;
  }
  // The count actually read is used, so a truncated archive yields a shorter block, which
  // UnpackKraBlock rejects when it is smaller than the block's own size field.
  const int got = ReadKraBytes(data_offset, archive->file, stream->packed_buffer, static_cast<int>(fields.packed_size),
                               &archive->key);
  const bool ok = UnpackKraBlock(stream->packed_buffer, got, stream->unpacked_data, stream->size) >= 0;
  FreeTrackedMemory(stream->packed_buffer);
  stream->packed_buffer = nullptr;
  if (!ok) {
    ReportBrokenFile();
    FreeStreamBuffers(stream);
    return -1;
  }
  return 0;
}

// Returns 1 when nothing is pending or the read has finished, and 0 while the file is still busy.
// State 1 finishes a packed open; state 2 descrambles stored bytes in place in the caller's
// buffer.
int CompleteKraFileRead(KraFileStream* stream) {
  if (stream->async == 0 || stream->async_state == 0) return 1;
  PlainFileRecord* file = stream->archive->file;
  if (CheckPlainFileIdle(file) == 0) return 0;
  const int got = GetPlainFileLastReadSize(file);
  if (stream->async_state == 1) {
    ScrambleKraBytes(got, stream->packed_buffer, stream->pending_offset, &stream->archive->key);
    UnpackPackedBuffer(stream, got);
  } else {
    ScrambleKraBytes(got, stream->pending_target, stream->pending_offset, &stream->archive->key);
  }
  stream->async_state = 0;
  return 1;
}

// Returns the bytes delivered, or 0 at the end; hitting the end sets the flag that CheckKraFileEnd
// reports. In async mode the position advances before the bytes arrive, so the buffer must stay
// valid until the read completes.
int ReadKraFile(KraFileStream* stream, void* buffer, int count) {
  WaitForPendingRead(stream);
  if (stream->end_flag != 0) return 0;
  if (stream->position >= stream->size) {
    stream->end_flag = 1;
    return 0;
  }
  int n = count < stream->size - stream->position ? count : stream->size - stream->position;
  if (n <= 0) return 0;
  KraArchive* archive = stream->archive;
  if (stream->unpacked_data != nullptr) {
    std::memcpy(buffer, stream->unpacked_data + stream->position, static_cast<size_t>(n));
  } else if (archive->memory_image != 0) {
    std::memcpy(buffer, archive->image + stream->data_offset + stream->position, static_cast<size_t>(n));
  } else {
    ArchiveReadLock lock;
    stream->pending_offset = stream->data_offset + stream->position;
    // The seek is skipped when the file already stands at the wanted place, as in sequential reads
    // of one stream.
    if (TellPlainFile(archive->file) != stream->pending_offset &&
        SeekPlainFile(archive->file, static_cast<int>(stream->pending_offset), 0) != 0) {
      return 0;
    }
    if (stream->async != 0) {
      ReadPlainFile(buffer, static_cast<unsigned>(n), 1, archive->file);
      stream->pending_target = static_cast<uint8_t*>(buffer);
      stream->pending_size = n;
      stream->async_state = 2;
    } else {
      // The archive file may have shrunk since it was opened: report what really arrived.
      n = ReadKraBytes(stream->pending_offset, archive->file, buffer, n, &archive->key);
    }
  }
  stream->position += n;
  stream->end_flag = 0;
  return n;
}

// origin 0, 1 and 2 count from the start, the current position and the end. The target is clamped
// to [0, size], so seeking 10 past the end of a 100-byte file lands at 100.
int SeekKraFile(KraFileStream* stream, int offset, int origin) {
  WaitForPendingRead(stream);
  int64_t target = offset;
  if (origin == 1) target += stream->position;
  if (origin == 2) target += stream->size;
  if (target < 0) target = 0;
  if (target > stream->size) target = stream->size;
  stream->position = static_cast<int>(target);
  stream->end_flag = 0;
  return 0;
}

int TellKraFile(KraFileStream* stream) {
  WaitForPendingRead(stream);
  return stream->position;
}

int CheckKraFileEnd(KraFileStream* stream) {
  WaitForPendingRead(stream);
  return stream->end_flag != 0 ? -1 : 0;
}

// Waits first so a background read never writes into the buffers freed below.
int CloseKraFile(KraFileStream* stream) {
  WaitForPendingRead(stream);
  FreeStreamBuffers(stream);
  std::memset(stream, 0, sizeof *stream);
  return 0;
}

}  // namespace tervalo
