// folder_names.cpp -- case-insensitive name lookup in a folder, its listing kept while the folder is unchanged.
#include <dirent.h>
#include <sys/stat.h>
#include <time.h>

#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/kernel/files.h"
#include "platform/kernel/path_text.h"

namespace tervalo::platform {
namespace {

// Every file opened looks for an archive beside each folder of its path, so a start would list the same
// few folders hundreds of times. A listing is kept while the folder's identity and change time stay the
// same; it is kept only when that time was well before the listing began, since a file system stamps
// times to its clock tick (at most 10 ms behind) or to its own step, and a change made within the same step
// could otherwise leave the same time. Stamps in whole seconds come from a file system that keeps no finer
// ones (up to 2 s), so those folders must have been still for longer.
constexpr int64_t kSettledNs = 50 * 1000000LL;
constexpr int64_t kSettledWholeSecondsNs = 2500 * 1000000LL;
constexpr int kKeptListings = 16;

struct Listing {
  std::string folder;
  dev_t device = 0;
  ino_t inode = 0;
  timespec modified{};
  timespec changed{};
  std::vector<std::string> names;
};

std::mutex g_mutex;
Listing g_kept[kKeptListings];
int g_next_slot = 0;

int64_t Ns(const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000LL + t.tv_nsec; }

bool SameFolder(const Listing& kept, const std::string& folder, const struct stat& now) {
  return kept.folder == folder && kept.device == now.st_dev && kept.inode == now.st_ino &&
         Ns(kept.modified) == Ns(now.st_mtim) && Ns(kept.changed) == Ns(now.st_ctim);
}

bool ListFolder(const std::string& folder, std::vector<std::string>* names) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return false;
  while (dirent* e = readdir(dir)) names->emplace_back(e->d_name);
  closedir(dir);
  return true;
}

// The first of `names` equal to `name` ignoring ASCII case, or null.
const std::string* MatchNoCase(const std::vector<std::string>& names, const std::string& name) {
  for (const std::string& entry : names)
    if (EqualNoCaseAscii(entry.c_str(), name.c_str())) return &entry;
  return nullptr;
}

// Sets `entry` to the folder's name matching `name` (left empty when none matches), searching the kept
// listing in place while it still holds; false when the folder cannot be read.
bool FindEntryNoCase(const std::string& folder, const std::string& name, std::string* entry) {
  timespec before{};
  clock_gettime(CLOCK_REALTIME, &before);
  struct stat now{};
  if (stat(folder.c_str(), &now) != 0) return false;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    for (const Listing& kept : g_kept) {
      if (SameFolder(kept, folder, now)) {
        if (const std::string* match = MatchNoCase(kept.names, name)) *entry = *match;
        return true;
      }
    }
  }
  std::vector<std::string> names;
  if (!ListFolder(folder, &names)) return false;
  if (const std::string* match = MatchNoCase(names, name)) *entry = *match;
  if (FolderListingSettled(now.st_mtim, now.st_ctim, before)) {
    std::lock_guard<std::mutex> lock(g_mutex);
    Listing& slot = g_kept[g_next_slot];
    g_next_slot = (g_next_slot + 1) % kKeptListings;
    slot.folder = folder;
    slot.device = now.st_dev;
    slot.inode = now.st_ino;
    slot.modified = now.st_mtim;
    slot.changed = now.st_ctim;
    slot.names = std::move(names);
  }
  return true;
}

}  // namespace

bool FolderListingSettled(const timespec& modified, const timespec& changed, const timespec& listing_began) {
  const bool whole_seconds = modified.tv_nsec == 0 || changed.tv_nsec == 0;
  const int64_t settled = Ns(listing_began) - (whole_seconds ? kSettledWholeSecondsNs : kSettledNs);
  return Ns(modified) < settled && Ns(changed) < settled;
}

int FindNameInFolderNoCase(const char* folder, const char* name, char* found, int found_size) {
  std::string system_folder;
  std::string system_name;
  if (folder == nullptr || name == nullptr || found == nullptr || found_size <= 0) return 0;
  if (!EngineToSystemPath(folder, &system_folder) || !EngineToSystemPath(name, &system_name)) return 0;
  if (system_folder.empty()) system_folder.assign(1, '/');
  std::string entry;
  if (!FindEntryNoCase(system_folder, system_name, &entry) || entry.empty()) return 0;
  std::string engine;
  if (!SystemToEngineText(entry.c_str(), &engine) || engine.size() >= static_cast<size_t>(found_size)) return 0;
  std::memcpy(found, engine.c_str(), engine.size() + 1);
  return 1;
}

}  // namespace tervalo::platform
