// shared_library.h -- optional libraries opened by soname on first use, their functions looked up by name.
#pragma once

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

}  // namespace tervalo::platform
