// sdl_api.cpp -- opens SDL2 when the sdl backend first needs it, so a headless start never maps it.
#include "platform/sdl/sdl_api.h"

#include "platform/kernel/shared_library.h"

namespace tervalo::platform {

SdlApi sdl_lib;

namespace {

OptionalLibrary g_library{"libSDL2-2.0.so.0"};

bool Load(const char* soname, std::string* why) {
  void* library = OpenSharedLibrary(soname, why);
  if (library == nullptr) return false;
  // An older SDL that lacks one of these counts as absent: a half-filled table would fail later, unsaid.
  SdlApi loaded;
#define TERVALO_SDL_FIND(name) \
  if (!FindLibraryFunction(library, soname, #name, &loaded.name, why)) return false;
  TERVALO_SDL_FUNCTIONS(TERVALO_SDL_FIND)
#undef TERVALO_SDL_FIND
  sdl_lib = loaded;
  return true;
}

}  // namespace

bool LoadSdl(std::string* why) { return LoadOptionalLibrary(&g_library, &Load, why); }

void SetSdlSonameForTests(const char* soname) {
  SetOptionalLibrarySoname(&g_library, soname, sdl_lib.SDL_InitSubSystem != nullptr);
}

bool SdlLoadTriedForTests() {
  std::lock_guard<std::mutex> lock(g_library.mutex);
  return g_library.state >= 0;
}

}  // namespace tervalo::platform
