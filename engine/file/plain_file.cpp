// plain_file.cpp -- plain files: direct reads on the caller's thread, or a worker thread that holds the file.
#include "engine/file/plain_file.h"

#include <climits>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "engine/core/log.h"
#include "engine/core/tracked_memory.h"
#include "platform/kernel/clock.h"

namespace tervalo {

// The worker's two manual-reset events, kept as flags under one mutex.
struct PlainFileWorkerSync {
  // Guards the three flags; the caller also writes the command parameters while holding it.
  std::mutex mutex;
  std::condition_variable changed;
  bool command_set = false;
  // This starts true so the first IssueCommand does not wait. It is false from the moment a
  // command is issued until the worker has finished it.
  bool done_set = true;
  // Set only when the worker leaves its loop.
  bool finished = false;
  std::thread thread;
};

namespace {

// Returns at once when no command is outstanding; otherwise blocks until the worker finishes it.
void WaitDone(PlainFileWorkerSync* sync) {
  std::unique_lock<std::mutex> lock(sync->mutex);
  sync->changed.wait(lock, [sync] { return sync->done_set; });
}

// The caller's half of the handshake: at most one command is ever outstanding, and its
// parameters are written only once the previous command is done.
template <typename SetParameters>
void IssueCommand(PlainFileRecord* file, int command, SetParameters set_parameters) {
  PlainFileWorkerSync* sync = file->sync;
  std::unique_lock<std::mutex> lock(sync->mutex);
  sync->changed.wait(lock, [sync] { return sync->done_set; });
  file->command = command;
  set_parameters();
  // Clearing done_set in the same locked step as posting the command makes a WaitDone right after
  // this call wait for this command, even before the worker has picked it up.
  sync->done_set = false;
  sync->command_set = true;
  sync->changed.notify_all();
}

// Idle fill: reads from cache_position + cache_length into the free tail of the cache. It does
// nothing when the cache is full or the pointer cannot be set. Because it moves the worker's file
// pointer, every read and seek sets the pointer again explicitly.
void ReadAhead(PlainFileRecord* file) {
  if (file->worker_file == platform::INVALID_HANDLE_VALUE || file->cache_length >= PLAIN_FILE_CACHE_SIZE) return;
  if (platform::SetFilePointer(file->worker_file, int64_t{file->cache_position} + file->cache_length) < 0) return;
  uint32_t got = 0;
  platform::ReadFile(file->worker_file, file->cache + file->cache_length,
                     static_cast<uint32_t>(PLAIN_FILE_CACHE_SIZE - file->cache_length), &got);
  // got stays 0 when the read fails, so cache_length grows only by bytes that arrived.
  file->cache_length += static_cast<int>(got);
}

void RunReadCommand(PlainFileRecord* file) {
  int copied = 0;
  // The cache serves a read only when it starts exactly at the requested position. For example,
  // with 4096 bytes cached at 1000 and a request for 10000 bytes at 1000, the 4096 bytes are
  // copied and the remaining 5904 are read from disk at 5096.
  if (file->cache != nullptr && file->cache_length > 0 && file->cache_position == file->read_position) {
    copied = file->read_size < file->cache_length ? file->read_size : file->cache_length;
    std::memcpy(file->read_target, file->cache, static_cast<size_t>(copied));
    file->read_target += copied;
    file->read_position += copied;
    file->read_size -= copied;
    file->cache_position += copied;
    file->cache_length -= copied;
    // Moves the unread cached bytes to the front, so cache[0] always matches cache_position.
    std::memmove(file->cache, file->cache + copied, static_cast<size_t>(file->cache_length));
  }
  uint32_t got = 0;
  if (file->read_size > 0 && platform::SetFilePointer(file->worker_file, file->read_position) >= 0) {
    platform::ReadFile(file->worker_file, file->read_target, static_cast<uint32_t>(file->read_size), &got);
  }
  // After a disk read the cache is emptied and restarts just past the bytes read, so the next idle
  // ReadAhead continues from there.
  if (file->read_size > 0 && file->cache != nullptr) {
    file->cache_position = file->read_position + static_cast<int>(got);
    file->cache_length = 0;
  }
  // What was really read, cache bytes included, so a short read shows as short.
  file->read_size = copied + static_cast<int>(got);
}

// Returns false when the worker must end.
bool RunCommand(PlainFileRecord* file) {
  // Runs without the lock. The caller cannot change the parameters meanwhile, because IssueCommand
  // waits for done_set.
  switch (file->command) {
    case PLAIN_FILE_COMMAND_OPEN:
      // The worker's own handle. ReadPlainFileSize has already closed its separate read-sharing
      // handle.
      file->worker_file = platform::CreateFileA(file->path, platform::GENERIC_READ, platform::FILE_SHARE_NONE,
                                                platform::OPEN_EXISTING);
      if (file->worker_file == platform::INVALID_HANDLE_VALUE) {
        // Returning false ends the worker. OpenThreaded reads open_failed after WaitDone.
        file->open_failed = 1;
        return false;
      }
      return true;
    case PLAIN_FILE_COMMAND_READ:
      RunReadCommand(file);
      return true;
    case PLAIN_FILE_COMMAND_SEEK:
      // The cached bytes no longer follow the new position, so the cache is emptied and restarted
      // at the target.
      platform::SetFilePointer(file->worker_file, file->seek_target);
      if (file->cache != nullptr) {
        file->cache_position = file->seek_target;
        file->cache_length = 0;
      }
      return true;
    case PLAIN_FILE_COMMAND_EXIT:
      if (file->worker_file != platform::INVALID_HANDLE_VALUE) platform::CloseHandle(file->worker_file);
      file->worker_file = platform::INVALID_HANDLE_VALUE;
      return false;
    default:
      return true;  // unknown codes are only acknowledged
  }
}

// Sets done_set along with finished, so a caller waiting in WaitDone wakes; the thread then
// returns and can be joined.
void FinishWorker(PlainFileWorkerSync* sync) {
  std::lock_guard<std::mutex> lock(sync->mutex);
  sync->done_set = true;
  sync->finished = true;
  sync->changed.notify_all();
}

}  // namespace

// The loop waits for a command, consumes it under the lock, runs it unlocked and then signals
// done. With a cache, every 100 ms without a command triggers a ReadAhead. The function returns 1
// only after EXIT or a failed OPEN.
int PlainFileWorkerThread(PlainFileRecord* file) {
  PlainFileWorkerSync* sync = file->sync;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(sync->mutex);
      if (file->cache == nullptr) {
        sync->changed.wait(lock, [sync] { return sync->command_set; });
      } else {
        while (!sync->command_set) {
          if (!sync->changed.wait_for(lock, std::chrono::milliseconds(100), [sync] { return sync->command_set; })) {
            // Unlocks while reading ahead so a caller issuing a command is not held up by the
            // disk. The caller writes only command parameters, never the cache fields.
            lock.unlock();
            ReadAhead(file);
            lock.lock();
          }
        }
      }
      // Clearing command_set under the lock consumes exactly one command.
      sync->command_set = false;
      sync->done_set = false;
    }
    if (!RunCommand(file)) {
      FinishWorker(sync);
      return 1;
    }
    std::lock_guard<std::mutex> lock(sync->mutex);
    sync->done_set = true;
    sync->changed.notify_all();
  }
}

namespace {

// Joins before freeing so the thread no longer touches the record. The worker must already have
// ended (EXIT or a failed OPEN), or the join blocks.
void FreeThreadedParts(PlainFileRecord* file) {
  if (file->sync != nullptr) {
    if (file->sync->thread.joinable()) file->sync->thread.join();
    file->sync->~PlainFileWorkerSync();
    FreeTrackedMemory(file->sync);
  }
  FreeTrackedMemory(file->cache);
  FreeTrackedMemory(file);
}

// Reads the size once; false when the file cannot be opened or is too large for an int position.
bool ReadPlainFileSize(const char* path, platform::KernelFile* keep, int* size) {
  // Opened with read sharing. Direct mode keeps this handle as the file's handle; threaded mode
  // closes it and lets the worker open its own.
  platform::KernelFile f = platform::CreateFileA(path, platform::GENERIC_READ, platform::FILE_SHARE_READ,
                                                 platform::OPEN_EXISTING);
  if (f == platform::INVALID_HANDLE_VALUE) return false;
  int64_t bytes = platform::GetFileSize(f);
  // Positions are int, so a file larger than INT_MAX is refused.
  if (bytes < 0 || bytes > INT_MAX) {
    platform::CloseHandle(f);
    return false;
  }
  *size = static_cast<int>(bytes);
  if (keep != nullptr) {
    *keep = f;
  } else {
    platform::CloseHandle(f);
  }
  return true;
}

// Steps run in order: size, optional cache, sync and thread, then OPEN on the worker. Each failure
// frees everything built so far, including the record, and returns null, so the caller must not
// touch the record afterwards.
PlainFileRecord* OpenThreaded(PlainFileRecord* file, const char* path) {
  if (!ReadPlainFileSize(path, nullptr, &file->size)) {
    FreeTrackedMemory(file);
    return nullptr;
  }
  if (file->use_cache != 0) {
    file->cache = static_cast<uint8_t*>(AllocTrackedMemory(PLAIN_FILE_CACHE_SIZE, __FILE__, __LINE__));
    if (file->cache == nullptr) {
      FreeTrackedMemory(file);
      WriteLogText("ファイル読み込みキャッシュ用メモリの確保に失敗しました\n");
      return nullptr;
    }
  }
  void* sync_memory = AllocTrackedMemory(sizeof(PlainFileWorkerSync), __FILE__, __LINE__);
  if (sync_memory != nullptr) {
    // The tracked allocation returns raw memory, so the sync object is built in place and later
    // destroyed explicitly before its memory is freed.
    file->sync = new (sync_memory) PlainFileWorkerSync();
    try {
      file->sync->thread = std::thread(PlainFileWorkerThread, file);
    } catch (const std::system_error&) {
      file->sync->~PlainFileWorkerSync();
      FreeTrackedMemory(sync_memory);
      file->sync = nullptr;
    }
  }
  if (file->sync == nullptr) {
    FreeTrackedMemory(file->cache);
    FreeTrackedMemory(file);
    WriteLogText("ファイルアクセス専用スレッドの作成に失敗しました\n");
    return nullptr;
  }
  // The worker reads file->path when it runs OPEN. OpenPlainFile has already checked the length.
  std::strcpy(file->path, path);
  IssueCommand(file, PLAIN_FILE_COMMAND_OPEN, [] {});
  WaitDone(file->sync);
  // Read only after WaitDone, so the worker's write is seen through the mutex.
  if (file->open_failed != 0) {
    // A failed OPEN has already ended the worker, so the join here returns.
    FreeThreadedParts(file);
    WriteLogText("ファイルのオープンに失敗しました\n");
    return nullptr;
  }
  return file;
}

}  // namespace

PlainFileRecord* OpenPlainFile(const char* path, int use_read_cache, int /*ignored*/, int async) {
  // The worker copies the path into a fixed field; a longer path is refused rather than cut.
  if (path == nullptr || std::strlen(path) >= sizeof(PlainFileRecord::path)) return nullptr;
  auto* file = static_cast<PlainFileRecord*>(AllocTrackedMemoryZeroed(sizeof(PlainFileRecord), __FILE__, __LINE__));
  if (file == nullptr) return nullptr;
  file->use_cache = use_read_cache;
  file->async = async;
  // Threaded whenever caching or async is asked for; otherwise reads go straight to the kept
  // handle.
  file->threaded = (use_read_cache != 0 || async != 0) ? 1 : 0;
  file->file = platform::INVALID_HANDLE_VALUE;
  file->worker_file = platform::INVALID_HANDLE_VALUE;
  if (file->threaded != 0) return OpenThreaded(file, path);
  if (!ReadPlainFileSize(path, &file->file, &file->size)) {
    FreeTrackedMemory(file);
    return nullptr;
  }
  return file;
}

// In threaded mode, IssueCommand first waits for any read still in flight, so it completes before
// EXIT closes the handle. Direct mode returns -1 when CloseHandle fails; threaded mode always
// returns 0.
int ClosePlainFile(PlainFileRecord* file) {
  if (file == nullptr) return -1;
  if (file->threaded == 0) {
    int result = platform::CloseHandle(file->file) != 0 ? 0 : -1;
    FreeTrackedMemory(file);
    return result;
  }
  IssueCommand(file, PLAIN_FILE_COMMAND_EXIT, [] {});
  WaitDone(file->sync);
  FreeThreadedParts(file);
  return 0;
}

int TellPlainFile(PlainFileRecord* file) { return file->position; }

// With size 100, Seek(-10, 2) gives 90, while Seek(-1, 0) returns -1 and leaves the position as it
// was. A threaded seek is only queued; the call does not wait for the worker.
int SeekPlainFile(PlainFileRecord* file, int offset, int origin) {
  int64_t target = offset;
  if (origin == 1) target += file->position;
  if (origin == 2) target += file->size;
  // Both modes refuse what an int position cannot hold, before anything moves.
  if (target < 0 || target > INT_MAX) return -1;
  if (file->threaded != 0) {
    IssueCommand(file, PLAIN_FILE_COMMAND_SEEK, [file, target] { file->seek_target = static_cast<int>(target); });
  } else if (platform::SetFilePointer(file->file, target) < 0) {
    return -1;
  }
  // The record's position moves at once in both modes, before any queued seek has run.
  file->position = static_cast<int>(target);
  file->end_flag = 0;
  return 0;
}

int ReadPlainFile(void* buffer, unsigned element_size, unsigned element_count, PlainFileRecord* file) {
  // A zero element size returns 0 without touching end_flag. A zero element_count with data left
  // leaves count at 0 and so sets end_flag.
  if (element_size == 0) return 0;
  if (file->position >= file->size) {
    file->end_flag = 1;
    return 0;
  }
  uint64_t left = static_cast<uint64_t>(file->size - file->position);
  uint64_t count = element_count;
  // Clipped to whole elements, as in the memory stream.
  if (uint64_t{element_size} * count > left) count = left / element_size;
  if (count == 0) {
    file->end_flag = 1;
    return 0;
  }
  const uint64_t bytes = uint64_t{element_size} * count;  // <= left, so it fits an int
  if (file->threaded != 0) {
    IssueCommand(file, PLAIN_FILE_COMMAND_READ, [file, buffer, bytes] {
      file->read_target = static_cast<uint8_t*>(buffer);
      file->read_position = file->position;
      file->read_size = static_cast<int>(bytes);
    });
    // Async mode returns at once with the requested count and advances position by the requested
    // bytes, even if the worker later reads fewer. The buffer must stay valid until the file is
    // idle.
    if (file->async != 0) {
      // The count cannot be known yet; GetPlainFileLastReadSize tells it once the file is idle.
      file->position += static_cast<int>(bytes);
      return static_cast<int>(count);
    }
    WaitDone(file->sync);
    // The position moves by every byte really read, including a trailing partial element. For
    // example, 10 bytes read with element size 4 returns 2 but advances the position by 10.
    file->position += file->read_size;
    return static_cast<int>(static_cast<unsigned>(file->read_size) / element_size);
  }
  uint32_t got = 0;
  // A short read is not treated as a failure and does not set end_flag.
  if (platform::ReadFile(file->file, buffer, static_cast<uint32_t>(bytes), &got) == 0) {
    // A failed read leaves the position where it was; the kernel pointer goes back there too.
    platform::SetFilePointer(file->file, file->position);
    return 0;
  }
  file->position += static_cast<int>(got);
  return static_cast<int>(got / element_size);
}

// Returns -1 when the end was reached and 0 otherwise, where the memory stream returns the flag
// itself.
int CheckPlainFileEnd(PlainFileRecord* file) { return file->end_flag != 0 ? -1 : 0; }

// Threaded mode answers at once whether a command is still outstanding, without waiting.
int CheckPlainFileIdle(PlainFileRecord* file) {
  if (file->threaded == 0) return 1;
  std::lock_guard<std::mutex> lock(file->sync->mutex);
  return file->sync->done_set ? 1 : 0;
}

// Blocks until the worker is done; read_size then holds the result of the last READ command, since
// seeks leave it as it was.
int GetPlainFileLastReadSize(PlainFileRecord* file) {
  if (file->threaded == 0) return 0;
  WaitDone(file->sync);
  return file->read_size;
}

}  // namespace tervalo
