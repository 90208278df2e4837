// shared_library.cpp -- dlopen and dlsym with one readable line when a library or a function is missing.
#include "platform/kernel/shared_library.h"

#include <dlfcn.h>

namespace tervalo::platform {

void* OpenSharedLibrary(const char* soname, std::string* why) {
  // RTLD_LOCAL keeps its symbols out of the program's own look-ups; NODELETE because such libraries start
  // threads and register types that outlive any close.
  void* library = dlopen(soname, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (library == nullptr && why != nullptr) {
    const char* reason = dlerror();
    *why = std::string(soname) + " could not be loaded: " + (reason != nullptr ? reason : "unknown reason");
  }
  return library;
}

void* FindLibraryFunction(void* library, const char* soname, const char* name, std::string* why) {
  void* address = library != nullptr ? dlsym(library, name) : nullptr;
  if (address == nullptr && why != nullptr) *why = std::string(soname) + " lacks " + name;
  return address;
}

bool LoadOptionalLibrary(OptionalLibrary* library, bool (*load)(const char* soname, std::string* why),
                         std::string* why) {
  std::lock_guard<std::mutex> lock(library->mutex);
  if (library->state < 0) {
    const char* soname = library->soname != nullptr ? library->soname : library->default_soname;
    library->why.clear();
    library->state = load(soname, &library->why) ? 1 : 0;
  }
  if (library->state == 0 && why != nullptr) *why = library->why;
  return library->state == 1;
}

void SetOptionalLibrarySoname(OptionalLibrary* library, const char* soname, bool loaded) {
  std::lock_guard<std::mutex> lock(library->mutex);
  library->soname = soname;
  library->state = soname == nullptr && loaded ? 1 : -1;
}

}  // namespace tervalo::platform
