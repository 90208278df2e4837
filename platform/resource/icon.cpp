// icon.cpp -- the icon lookup over the program's resource table.
#include "platform/resource/resources.h"

namespace tervalo::platform {
namespace {
const char g_program = 0;  // stands for the running program: the only module with resources here
}  // namespace

HINSTANCE GetModuleHandleA(const char* name) { return name == nullptr ? &g_program : nullptr; }

HICON LoadIconA(HINSTANCE instance, int id) {
  // Without a module the id names a system icon, which is the window system's business.
  if (instance != &g_program) return nullptr;
  const ResourceTable& table = g_ProgramResources;
  for (int i = 0; i < table.count; ++i) {
    if (table.entries[i].id == id && table.entries[i].image.pixels != nullptr) return &table.entries[i].image;
  }
  return nullptr;
}

}  // namespace tervalo::platform
