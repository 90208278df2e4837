// temp_file.cpp -- makes a new, empty file in the temporary folder for a caller to fill.
#include <cstring>

#include "engine/file/full_path.h"

namespace tervalo {

platform::KernelFile MakeTempFile(char* output) {
  char folder[256];
  const uint32_t length = platform::GetTempPathA(sizeof folder, folder);
  if (length == 0 || length >= sizeof folder) return 0;
  if (folder[length - 1] != '/' && folder[length - 1] != '\\') {
    if (length + 1 >= sizeof folder) return 0;
    folder[length] = '/';
    folder[length + 1] = '\0';
  }
  char name[platform::MAX_PATH];
  if (platform::GetTempFileNameA(folder, "tmp", 0, name) == 0) return 0;
  char full[FULL_PATH_SIZE];
  if (MakeFullPath(name, full, nullptr) != 0) {
    platform::DeleteFileA(name);
    return 0;
  }
  // The name was made by creating the file; it is made again exclusively, so nobody else's file
  // is ever opened here.
  platform::DeleteFileA(full);
  platform::KernelFile file = platform::CreateFileA(full, platform::GENERIC_WRITE, platform::FILE_SHARE_NONE,
                                                    platform::CREATE_NEW);
  if (file == platform::INVALID_HANDLE_VALUE) return 0;
  if (output != nullptr) std::strcpy(output, full);
  return file;
}

}  // namespace tervalo
