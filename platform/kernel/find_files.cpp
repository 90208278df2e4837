// find_files.cpp -- directory searches with '*' and '?' patterns over opendir, in a table of find handles.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/kernel/files.h"
#include "platform/kernel/path_text.h"

namespace tervalo::platform {
namespace {

// Caps open searches at 256; a find handle is its slot index.
constexpr int FIND_TABLE_SIZE = 256;

// Every matching entry is captured when the search begins; next indexes the entry to hand out
// next.
struct FindList {
  std::vector<FindData> entries;
  size_t next = 0;
};

// Guards the slots of g_finds.
std::mutex g_find_mutex;
std::unique_ptr<FindList> g_finds[FIND_TABLE_SIZE];

// Folds ASCII letters only; bytes of multibyte UTF-8 characters compare unchanged.
char Fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Length of the UTF-8 character that starts at text (1 for a stray byte).
size_t CharLength(const char* text) {
  auto b = static_cast<unsigned char>(*text);
  // Character length from the lead byte: 0xF0 and above gives 4, 0xE0 and above 3, 0xC0 and above
  // 2, otherwise 1. The loop stops at a terminator so that '?' never steps past the end.
  size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
  for (size_t i = 1; i < n; ++i) {
    if (text[i] == '\0') return i;
  }
  return n;
}

// '*' any run, '?' one character, letters a-z without regard to case.
bool MatchPattern(const char* name, const char* pattern) {
  // star is the pattern position after the last '*'; resume is where in the name that star's match
  // currently ends.
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*name != '\0') {
    if (*pattern == '*') {
      // A '*' first tries to match nothing.
      star = ++pattern;
      resume = name;
    } else if (*pattern == '?') {
      // '?' consumes one whole UTF-8 character, not one byte.
      name += CharLength(name);
      ++pattern;
    } else if (*pattern != '\0' && Fold(*pattern) == Fold(*name)) {
      ++pattern;
      ++name;
    } else if (star != nullptr) {
      resume += CharLength(resume);
      name = resume;
      pattern = star;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  return *pattern == '\0';
}

bool FillFromStat(const std::string& full_path, const std::string& engine_name, FindData* data) {
  struct statx sx {};
  // With flags 0, statx follows symbolic links, so a link reports its target; a birth time is
  // requested but is not always supplied.
  if (statx(AT_FDCWD, full_path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return false;
  // Names that do not fit with a terminator are skipped.
  if (engine_name.size() >= sizeof data->name) return false;
  std::memset(data, 0, sizeof *data);
  std::memcpy(data->name, engine_name.c_str(), engine_name.size() + 1);
  data->attributes = S_ISDIR(sx.stx_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
  data->size = S_ISDIR(sx.stx_mode) ? 0 : sx.stx_size;
  data->last_write_time = UnixTimeToFileTime(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec);
  // Without a birth time, the creation time is the last write time.
  data->creation_time = (sx.stx_mask & STATX_BTIME) != 0 ? UnixTimeToFileTime(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec)
                                                          : data->last_write_time;
  return true;
}

}  // namespace

int FindFirstFileA(const char* pattern, FindData* data) {
  std::string system_pattern;
  if (pattern == nullptr || !EngineToSystemPath(pattern, &system_pattern)) return -1;
  size_t slash = system_pattern.rfind('/');
  std::string folder = slash == std::string::npos ? "." : system_pattern.substr(0, slash);
  if (folder.empty()) folder.assign(1, '/');
  std::string name_pattern = slash == std::string::npos ? system_pattern : system_pattern.substr(slash + 1);
  // A pattern ending in a separator finds nothing.
  if (name_pattern.empty()) return -1;
  // "*.*" becomes "*", so names without a dot also match.
  if (name_pattern == "*.*") name_pattern.assign(1, '*');

  auto list = std::make_unique<FindList>();
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return -1;
  // Entries come in readdir order, unsorted; "." and ".." are included when they match.
  while (dirent* e = readdir(dir)) {
    if (!MatchPattern(e->d_name, name_pattern.c_str())) continue;
    std::string engine_name;
    if (!SystemToEngineText(e->d_name, &engine_name)) continue;  // no CP932 form: not reachable by the engine
    FindData found;
    // Entries that cannot be stat'ed, such as ones removed since readdir, are dropped.
    if (FillFromStat(folder + "/" + e->d_name, engine_name, &found)) list->entries.push_back(found);
  }
  closedir(dir);
  // With no match, -1 is returned and no slot is taken.
  if (list->entries.empty()) return -1;

  std::lock_guard<std::mutex> lock(g_find_mutex);
  for (int i = 0; i < FIND_TABLE_SIZE; ++i) {
    if (g_finds[i] == nullptr) {
      // The first entry is returned here, so the list continues from index 1.
      if (data != nullptr) *data = list->entries[0];
      list->next = 1;
      g_finds[i] = std::move(list);
      return i;
    }
  }
  // With every slot in use, the search is discarded.
  return -1;
}

int FindNextFileA(int find, FindData* data) {
  std::lock_guard<std::mutex> lock(g_find_mutex);
  if (find < 0 || find >= FIND_TABLE_SIZE || g_finds[find] == nullptr) return 0;
  FindList& list = *g_finds[find];
  // An exhausted search returns 0 but keeps its slot until FindClose.
  if (list.next >= list.entries.size()) return 0;
  if (data != nullptr) *data = list.entries[list.next];
  ++list.next;
  return 1;
}

int FindClose(int find) {
  std::lock_guard<std::mutex> lock(g_find_mutex);
  if (find < 0 || find >= FIND_TABLE_SIZE || g_finds[find] == nullptr) return 0;
  // Frees the list and makes the slot reusable.
  g_finds[find].reset();
  return 1;
}

}  // namespace tervalo::platform
