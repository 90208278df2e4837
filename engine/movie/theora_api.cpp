// theora_api.cpp -- opens libtheora on the first Ogg movie, so a game that plays none never maps it.
#include "engine/movie/theora_api.h"

#include "platform/kernel/shared_library.h"

namespace tervalo {

TheoraApi theora_lib;

namespace {

platform::OptionalLibrary g_library{"libtheora.so.0"};

bool Load(const char* soname, std::string* why) {
  void* library = platform::OpenSharedLibrary(soname, why);
  if (library == nullptr) return false;
  TheoraApi loaded;
#define TERVALO_THEORA_FIND(name) \
  if (!platform::FindLibraryFunction(library, soname, #name, &loaded.name, why)) return false;
  TERVALO_THEORA_FUNCTIONS(TERVALO_THEORA_FIND)
#undef TERVALO_THEORA_FIND
  theora_lib = loaded;
  return true;
}

}  // namespace

bool LoadTheora(std::string* why) { return platform::LoadOptionalLibrary(&g_library, &Load, why); }

void SetTheoraSonameForTests(const char* soname) {
  platform::SetOptionalLibrarySoname(&g_library, soname, theora_lib.theora_decode_init != nullptr);
}

}  // namespace tervalo
