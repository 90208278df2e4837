// private_fonts.cpp -- makes the test programs' private font folder and points fontconfig at it before main.
#include "tests/support/private_fonts.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace test_support {

namespace {

namespace fs = std::filesystem;

// Where the known fonts come from: a package the build already installs (scripts/install-deps.sh).
constexpr const char* kKnownFonts[][2] = {
    {"/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf", kKnownGothicFile},
};

// Only the folder is configured: no aliases, no other folders, its cache kept inside it.
std::string ConfigText(const fs::path& folder) {
  return "<?xml version=\"1.0\"?>\n<fontconfig>\n  <dir>" + folder.string() + "</dir>\n  <cachedir>" +
         (folder / "cache").string() + "</cachedir>\n</fontconfig>\n";
}

// Fills a fresh folder beside the final one, then renames it into place: test programs started together
// (ctest -j) never see half a folder, and the loser of the race removes its own copy.
bool MakeFolder(const fs::path& folder) {
  std::error_code error;
  if (fs::exists(folder / "fonts.conf", error)) return true;
  fs::path fresh = folder.string() + ".new" + std::to_string(getpid());
  fs::remove_all(fresh, error);
  if (!fs::create_directories(fresh, error)) return false;
  bool made = true;
  for (const auto& font : kKnownFonts) made = made && fs::copy_file(font[0], fresh / font[1], error);
  if (made) std::ofstream(fresh / "fonts.conf") << ConfigText(folder);
  if (made) fs::rename(fresh, folder, error);
  fs::remove_all(fresh, error);
  return fs::exists(folder / "fonts.conf", error);
}

std::string MakePrivateFontFolder() {
  std::error_code error;
  fs::path program = fs::read_symlink("/proc/self/exe", error);
  fs::path folder = (error ? fs::temp_directory_path(error) : program.parent_path()) / "private-fonts";
  if (!MakeFolder(folder)) {
    std::fprintf(stderr, "private_fonts: cannot make %s from the known fonts; tests see the machine's fonts\n",
                 folder.c_str());
    return "";
  }
  setenv("FONTCONFIG_FILE", (folder / "fonts.conf").c_str(), 1);
  return folder.string();
}

// Set before main, so every test of the program (run alone or all together) sees the same fonts.
const std::string g_folder = MakePrivateFontFolder();

}  // namespace

const std::string& PrivateFontFolder() { return g_folder; }

}  // namespace test_support
