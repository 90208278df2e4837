// private_runtime.cpp -- points XDG_RUNTIME_DIR, where a real window's one-instance lock lies, at a folder of
// this build before main.
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace test_support {

namespace {

namespace fs = std::filesystem;

// The lock is the user's, machine-wide: a window test of another build (another work tree, another run of
// the suite) holding it would make this one's start-up refuse as a second instance. The builds' locks are
// kept apart; inside one build the window tests run one at a time, and a test's own second process (the same
// program) finds the same folder.
std::string UsePrivateRuntimeFolder() {
  std::error_code error;
  fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (error) return "";
  fs::path folder = program.parent_path() / "private-runtime";
  mkdir(folder.c_str(), 0700);
  struct stat info {};
  if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return "";
  setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
  return folder.string();
}

const std::string g_folder = UsePrivateRuntimeFolder();

}  // namespace

}  // namespace test_support
