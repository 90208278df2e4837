// start_directory.cpp -- remembers the directory the process started in, however long it is.
#include <cstring>

#include "engine/core/tracked_memory.h"
#include "engine/file/file_table.h"
#include "engine/file/full_path.h"

namespace tervalo {
namespace {

// Held outside the fixed 260-byte buffers so a deep start directory still names the log folder.
char* g_start_directory = nullptr;

}  // namespace

const char* ReadStartDirectory() {
  uint32_t needed = platform::GetCurrentDirectoryA(0, nullptr);
  for (int attempt = 0; attempt < 4 && needed != 0; ++attempt) {
    auto* buffer = static_cast<char*>(AllocTrackedMemory(needed, __FILE__, __LINE__));
    if (buffer == nullptr) break;
    const uint32_t length = platform::GetCurrentDirectoryA(needed, buffer);
    if (length != 0 && length < needed) {
      FreeTrackedMemory(g_start_directory);
      g_start_directory = buffer;
      return g_start_directory;
    }
    FreeTrackedMemory(buffer);
    needed = length;  // the directory changed in between: try again with its new size
  }
  return GetStartDirectory();
}

const char* GetStartDirectory() { return g_start_directory != nullptr ? g_start_directory : ""; }

int RestoreStartDirectory() {
  if (g_start_directory == nullptr) return 0;
  g_FileFunctionTable.SetDirProc(g_start_directory);
  FreeTrackedMemory(g_start_directory);
  g_start_directory = nullptr;
  return 0;
}

}  // namespace tervalo
