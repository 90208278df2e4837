// fluidsynth_api.cpp -- opens libfluidsynth on the first MIDI open, so a game that plays no MIDI never maps it.
#include "platform/mci/fluidsynth_api.h"

#include "platform/kernel/shared_library.h"
#include "platform/mci/mci.h"

namespace tervalo::platform {

FluidApi fluid;

namespace {

OptionalLibrary g_library{"libfluidsynth.so.3"};

bool Load(const char* soname, std::string* why) {
  void* library = OpenSharedLibrary(soname, why);
  if (library == nullptr) return false;
  FluidApi loaded;
#define TERVALO_FLUID_FIND(name) \
  if (!FindLibraryFunction(library, soname, #name, &loaded.name, why)) return false;
  TERVALO_FLUID_FUNCTIONS(TERVALO_FLUID_FIND)
#undef TERVALO_FLUID_FIND
  // The library's own messages would go to the terminal; results reach the caller as error codes.
  for (int level : {FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG}) loaded.fluid_set_log_function(level, nullptr, nullptr);
  fluid = loaded;
  return true;
}

}  // namespace

bool LoadFluidSynth(std::string* why) { return LoadOptionalLibrary(&g_library, &Load, why); }

void SetFluidSynthSonameForTests(const char* soname) {
  SetOptionalLibrarySoname(&g_library, soname, fluid.new_fluid_settings != nullptr);
}

}  // namespace tervalo::platform
