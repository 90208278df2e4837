// start_directory.cpp -- remembers the directory the process started in, however long it is.
#include <climits>
#include <cstring>

#include "engine/file/file_table.h"
#include "engine/file/full_path.h"

namespace tervalo {
namespace {

// Beyond the fixed 260-byte buffers, so a deep start directory still names the log folder; no
// longer path could be made current again anyway.
char g_start_directory[PATH_MAX];

}  // namespace

const char* ReadFullStartDirectory() {
  const uint32_t length = platform::GetCurrentDirectoryA(sizeof g_start_directory, g_start_directory);
  if (length == 0 || length >= sizeof g_start_directory) g_start_directory[0] = '\0';
  return g_start_directory;
}

const char* GetFullStartDirectory() { return g_start_directory; }

int RestoreFullStartDirectory() {
  if (g_start_directory[0] != '\0') g_FileFunctionTable.SetDirProc(g_start_directory);
  return 0;
}

}  // namespace tervalo
