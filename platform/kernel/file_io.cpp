// file_io.cpp -- kernel files over POSIX descriptors, with the sharing rules kept between this process's opens.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>
#include <vector>

#include "platform/kernel/files.h"
#include "platform/kernel/path_text.h"

namespace tervalo::platform {
namespace {

// One open of this process: which file it holds and whether it lets others read.
struct OpenShare {
  // Key for ForgetOpen.
  int fd;
  // Device and inode identify the file whatever path spelling or hard link opened it.
  dev_t device;
  ino_t inode;
  bool exclusive;
};

// Guards g_shares against opens and closes on other threads.
std::mutex g_share_mutex;
std::vector<OpenShare> g_shares;

// Refuses an open that the sharing of the opens already held forbids; records it otherwise.
bool AdmitOpen(int fd, bool exclusive) {
  // Two opens of the same file conflict when either is exclusive: shared opens coexist, an
  // exclusive open is refused while any other is held, and every open is refused while an
  // exclusive one is held. On false nothing is recorded and the caller closes fd.
  struct stat st {};
  if (fstat(fd, &st) != 0) return false;
  std::lock_guard<std::mutex> lock(g_share_mutex);
  for (const OpenShare& s : g_shares) {
    if (s.device == st.st_dev && s.inode == st.st_ino && (s.exclusive || exclusive)) return false;
  }
  g_shares.push_back({fd, st.st_dev, st.st_ino, exclusive});
  return true;
}

// Removes the first record with this descriptor; does nothing when there is none.
void ForgetOpen(int fd) {
  std::lock_guard<std::mutex> lock(g_share_mutex);
  for (size_t i = 0; i < g_shares.size(); ++i) {
    if (g_shares[i].fd == fd) {
      g_shares.erase(g_shares.begin() + static_cast<long>(i));
      return;
    }
  }
}

// Handle 0 means failure to the engine, so descriptor 0 is moved out of the way.
int AvoidZero(int fd) {
  if (fd != 0) return fd;
  // Takes the lowest free descriptor of at least 3 with close-on-exec kept, then closes 0; yields
  // -1 if the duplicate fails.
  int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  close(fd);
  return moved;
}

}  // namespace

KernelFile CreateFileA(const char* path, uint32_t access, uint32_t share, uint32_t disposition) {
  std::string system_path;
  if (path == nullptr || !EngineToSystemPath(path, &system_path) || system_path.empty()) return INVALID_HANDLE_VALUE;
  int flags = O_CLOEXEC;
  // Write access alone opens write-only and with read access opens read-write; every other value,
  // 0 included, opens read-only.
  if ((access & GENERIC_WRITE) != 0) {
    flags |= (access & GENERIC_READ) != 0 ? O_RDWR : O_WRONLY;
  } else {
    flags |= O_RDONLY;
  }
  // Only CREATE_NEW, which fails on an existing file through O_EXCL, and OPEN_EXISTING are
  // accepted.
  if (disposition == CREATE_NEW) {
    flags |= O_CREAT | O_EXCL;
  } else if (disposition != OPEN_EXISTING) {
    return INVALID_HANDLE_VALUE;
  }
  int fd = open(system_path.c_str(), flags, 0644);
  if (fd < 0) return INVALID_HANDLE_VALUE;
  struct stat st {};
  // open succeeds on a directory opened read-only, so directories are refused here.
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(fd);
    return INVALID_HANDLE_VALUE;
  }
  fd = AvoidZero(fd);
  if (fd < 0) return INVALID_HANDLE_VALUE;
  // The open counts as exclusive whenever FILE_SHARE_READ is absent.
  if (!AdmitOpen(fd, (share & FILE_SHARE_READ) == 0)) {
    close(fd);
    return INVALID_HANDLE_VALUE;
  }
  return fd;
}

int CloseHandle(KernelFile file) {
  if (file <= 0) return 0;
  // The record is dropped before close, so a descriptor reused by another thread's open cannot
  // have its new record erased.
  ForgetOpen(static_cast<int>(file));
  return close(static_cast<int>(file)) == 0 ? 1 : 0;
}

int ReadFile(KernelFile file, void* buffer, uint32_t size, uint32_t* bytes_read) {
  uint32_t done = 0;
  auto* out = static_cast<char*>(buffer);
  // Loops until size bytes are read, retrying after EINTR and continuing after short reads.
  while (done < size) {
    ssize_t n = read(static_cast<int>(file), out + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // On error, the bytes already read are still reported.
      if (bytes_read != nullptr) *bytes_read = done;
      return 0;
    }
    // End of file ends the read successfully with fewer bytes.
    if (n == 0) break;
    done += static_cast<uint32_t>(n);
  }
  if (bytes_read != nullptr) *bytes_read = done;
  return 1;
}

int WriteFile(KernelFile file, const void* buffer, uint32_t size, uint32_t* bytes_written) {
  uint32_t done = 0;
  const auto* in = static_cast<const char*>(buffer);
  while (done < size) {
    ssize_t n = write(static_cast<int>(file), in + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    // A zero write or an error other than EINTR stops the loop; success requires every byte to be
    // written.
    if (n <= 0) break;
    done += static_cast<uint32_t>(n);
  }
  if (bytes_written != nullptr) *bytes_written = done;
  return done == size ? 1 : 0;
}

int64_t SetFilePointer(KernelFile file, int64_t position) {
  // Positions are absolute from the start; negative ones are refused.
  if (position < 0) return -1;
  off_t r = lseek(static_cast<int>(file), static_cast<off_t>(position), SEEK_SET);
  return r < 0 ? -1 : static_cast<int64_t>(r);
}

int64_t GetFileSize(KernelFile file) {
  struct stat st {};
  if (fstat(static_cast<int>(file), &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

int DeleteFileA(const char* path) {
  std::string system_path;
  if (path == nullptr || !EngineToSystemPath(path, &system_path)) return 0;
  return unlink(system_path.c_str()) == 0 ? 1 : 0;
}

}  // namespace tervalo::platform
