// shared_library.h -- optional libraries opened by soname on first use, their functions looked up by name.
#pragma once

#include <mutex>
#include <string>

namespace tervalo::platform {

// Opens `soname` (it stays open for the process: a second call returns the same handle). Null when it
// cannot be opened, with `why` set to one line naming the library and the loader's reason.
void* OpenSharedLibrary(const char* soname, std::string* why);

// The address of `name` in `library` or in what it depends on; null, with `why` naming both, when absent.
void* FindLibraryFunction(void* library, const char* soname, const char* name, std::string* why);

// The same into a typed slot; false when absent.
template <typename Function>
bool FindLibraryFunction(void* library, const char* soname, const char* name, Function* slot, std::string* why) {
  void* address = FindLibraryFunction(library, soname, name, why);
  *slot = reinterpret_cast<Function>(address);
  return address != nullptr;
}

// One optional library: opened by its first user, once for the process, under the soname tests may point
// elsewhere (a name that does not exist stands for a machine without it).
struct OptionalLibrary {
  explicit OptionalLibrary(const char* soname) : default_soname(soname) {}
  const char* default_soname;
  const char* soname = nullptr;  // null: the default
  int state = -1;                // -1 not tried, 0 absent, 1 loaded
  std::string why;               // why it is absent
  std::mutex mutex;
};

// Runs `load` (opening the soname given and filling the caller's function table) the first time only;
// false, with `why` set to the first attempt's reason, when the library is absent. Safe from any thread.
bool LoadOptionalLibrary(OptionalLibrary* library, bool (*load)(const char* soname, std::string* why),
                         std::string* why);

// Points the next load at `soname` (null: the default again). A library already loaded stays mapped, so
// going back to the default needs no new load when `loaded` says the table is filled.
void SetOptionalLibrarySoname(OptionalLibrary* library, const char* soname, bool loaded);

}  // namespace tervalo::platform
