// data_folder.cpp -- finds the game's data/ (start directory, beside the program, its parent) and enters
// its folder; without data/ or the title's pictures the game says so before any window opens.
#include "data_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace tumblewick {
namespace {

bool IsFolder(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string ParentOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string Joined(const std::string& folder, const char* name) {
  std::string path = folder;
  if (path.empty() || path.back() != '/') path.push_back('/');
  path.append(name);
  return path;
}

// The title must show: a picture that is missing or no PNG stops the game before its window opens.
bool IsPngFile(const std::string& path) {
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  unsigned char head[8] = {};
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  size_t got = std::fread(head, 1, sizeof head, file);
  std::fclose(file);
  return got == sizeof head && std::memcmp(head, kSignature, sizeof head) == 0;
}

const char* const kTitlePictures[] = {"data/images/title.png", "data/images/titlefont.png"};

}  // namespace

DataSearch FindDataFolder(const std::string& start, const std::string& program) {
  DataSearch search;
  const std::string beside = ParentOf(program);
  for (const std::string& folder : {start, beside, ParentOf(beside)}) {
    std::string data = Joined(folder, "data");
    if (std::find(search.looked.begin(), search.looked.end(), data) != search.looked.end()) continue;
    search.looked.push_back(data);
    if (IsFolder(data)) {
      search.found = folder;
      break;
    }
  }
  return search;
}

int EnterDataFolder(const std::string& program) {
  char start[4096];
  if (getcwd(start, sizeof start) == nullptr) std::snprintf(start, sizeof start, ".");
  DataSearch search = FindDataFolder(start, program);
  if (search.found.empty()) {
    std::string places;
    for (const std::string& looked : search.looked) places += (places.empty() ? "" : ", ") + looked;
    std::fprintf(stderr, "tumblewick: the game's data folder is missing: looked for %s\n", places.c_str());
    return -1;
  }
  for (const char* picture : kTitlePictures) {
    std::string path = search.found + "/" + picture;
    if (!IsPngFile(path)) {
      std::fprintf(stderr, "tumblewick: a picture of the title cannot be loaded: %s\n", path.c_str());
      return -1;
    }
  }
  // The game names its files relative to data/'s folder, and the engine keeps its log there.
  if (chdir(search.found.c_str()) != 0) {
    std::fprintf(stderr, "tumblewick: cannot enter the game's folder %s\n", search.found.c_str());
    return -1;
  }
  return 0;
}

}  // namespace tumblewick
