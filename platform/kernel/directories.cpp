// directories.cpp -- the current directory and the temporary folder.
#include <stdlib.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>

#include "platform/kernel/files.h"
#include "platform/kernel/path_text.h"

namespace tervalo::platform {
namespace {

// Copies text when it fits; otherwise reports the size needed, as the kernel calls do.
uint32_t CopyOut(const std::string& text, uint32_t buffer_length, char* buffer) {
  // When the text does not fit or there is no buffer, returns the size including the terminator;
  // on success, returns the length without it. For "/tmp/", a 5-byte buffer returns 6 and a 6-byte
  // buffer returns 5.
  if (text.size() + 1 > buffer_length || buffer == nullptr) return static_cast<uint32_t>(text.size() + 1);
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return static_cast<uint32_t>(text.size());
}

}  // namespace

uint32_t GetCurrentDirectoryA(uint32_t buffer_length, char* buffer) {
  // With a null buffer and size 0, getcwd allocates the string, which is freed once it has been
  // converted.
  char* cwd = getcwd(nullptr, 0);
  if (cwd == nullptr) return 0;
  std::string engine;
  bool ok = SystemToEngineText(cwd, &engine);
  free(cwd);
  // A directory with no engine form reports failure.
  if (!ok) return 0;
  return CopyOut(engine, buffer_length, buffer);
}

int SetCurrentDirectoryA(const char* path) {
  std::string system_path;
  if (path == nullptr || !EngineToSystemPath(path, &system_path) || system_path.empty()) return 0;
  return chdir(system_path.c_str()) == 0 ? 1 : 0;
}

uint32_t GetTempPathA(uint32_t buffer_length, char* buffer) {
  const char* tmp = getenv("TMPDIR");
  // TMPDIR is used when it is set and not empty; otherwise /tmp.
  std::string folder = (tmp != nullptr && tmp[0] != '\0') ? tmp : "/tmp";
  if (folder.back() != '/') folder += '/';
  std::string engine;
  if (!SystemToEngineText(folder.c_str(), &engine)) return 0;
  return CopyOut(engine, buffer_length, buffer);
}

uint32_t GetTempFileNameA(const char* folder, const char* prefix, uint32_t unique, char* name) {
  std::string system_folder;
  std::string system_prefix;
  // Only a unique number of 0 is accepted.
  if (unique != 0 || folder == nullptr || prefix == nullptr || name == nullptr) return 0;
  if (!EngineToSystemPath(folder, &system_folder) || !EngineToSystemPath(prefix, &system_prefix)) return 0;
  if (!system_folder.empty() && system_folder.back() != '/') system_folder += '/';
  // mkstemp needs exactly six trailing X's and replaces them in place, so the string's own
  // writable buffer is passed.
  std::string path = system_folder + system_prefix + "XXXXXX";
  int fd = mkstemp(path.data());
  if (fd < 0) return 0;
  // Only the name is wanted; the empty file stays on disk.
  close(fd);
  std::string engine;
  // If the name cannot be reported in engine form within MAX_PATH bytes with its terminator, the
  // file is removed so that none is left behind.
  if (!SystemToEngineText(path.c_str(), &engine) || engine.size() >= static_cast<size_t>(MAX_PATH)) {
    unlink(path.c_str());
    return 0;
  }
  std::memcpy(name, engine.c_str(), engine.size() + 1);
  return 1;
}

}  // namespace tervalo::platform
