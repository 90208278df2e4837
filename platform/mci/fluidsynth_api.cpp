// fluidsynth_api.cpp -- opens libfluidsynth on the first MIDI open, so a game that plays no MIDI never maps it.
#include "platform/mci/fluidsynth_api.h"

#include <mutex>

#include "platform/kernel/shared_library.h"
#include "platform/mci/mci.h"

namespace tervalo::platform {

FluidApi fluid;

namespace {

constexpr const char* kSoname = "libfluidsynth.so.3";

std::mutex g_mutex;
const char* g_soname = kSoname;
int g_state = -1;  // -1 not tried, 0 absent, 1 loaded
std::string g_why;

bool Load(std::string* why) {
  void* library = OpenSharedLibrary(g_soname, why);
  if (library == nullptr) return false;
  FluidApi loaded;
#define TERVALO_FLUID_FIND(name) \
  if (!FindLibraryFunction(library, g_soname, #name, &loaded.name, why)) return false;
  TERVALO_FLUID_FUNCTIONS(TERVALO_FLUID_FIND)
#undef TERVALO_FLUID_FIND
  // The library's own messages would go to the terminal; results reach the caller as error codes.
  for (int level : {FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG}) loaded.fluid_set_log_function(level, nullptr, nullptr);
  fluid = loaded;
  return true;
}

}  // namespace

bool LoadFluidSynth(std::string* why) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_state < 0) g_state = Load(&g_why) ? 1 : 0;
  if (g_state == 0 && why != nullptr) *why = g_why;
  return g_state == 1;
}

void SetFluidSynthSonameForTests(const char* soname) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_soname = soname != nullptr ? soname : kSoname;
  // A loaded library stays mapped: going back to the real name needs no new load.
  g_state = soname == nullptr && fluid.new_fluid_settings != nullptr ? 1 : -1;
}

}  // namespace tervalo::platform
