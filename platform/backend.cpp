// backend.cpp -- picks the stand-in backend once, from the environment or a setter.
#include "platform/backend.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace tervalo::platform {
namespace {
// -1 means not chosen yet; any other value is a Backend.
std::atomic<int> g_backend{-1};

int BackendFromEnvironment() {
  const char* value = std::getenv("TERVALO_PLATFORM");
  // Any value other than exactly "headless", or no variable at all, selects Sdl.
  if (value != nullptr && std::strcmp(value, "headless") == 0) return static_cast<int>(Backend::Headless);
  return static_cast<int>(Backend::Sdl);
}
}  // namespace

Backend GetBackend() {
  int backend = g_backend.load();
  if (backend < 0) {
    int expected = -1;
    // This stores only if the value is still -1, so a SetBackend made first is kept, and every
    // caller reads the one winning value.
    g_backend.compare_exchange_strong(expected, BackendFromEnvironment());
    backend = g_backend.load();
  }
  return static_cast<Backend>(backend);
}

bool IsHeadless() { return GetBackend() == Backend::Headless; }

void SetBackend(Backend backend) { g_backend.store(static_cast<int>(backend)); }

}  // namespace tervalo::platform
