// sdl_video.cpp -- SDL's video subsystem, started on first use and left running for the other stand-ins.
#include "platform/window/sdl_video.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

#include "platform/kernel/debug_output.h"

namespace tervalo::platform {
namespace {

bool EnvironmentIs(const char* name, const char* value) {
  const char* set = std::getenv(name);
  return set != nullptr && std::strcmp(set, value) == 0;
}

bool EnvironmentSet(const char* name) {
  const char* set = std::getenv(name);
  return set != nullptr && set[0] != '\0';
}

// SDL falls back by itself to drivers that show nothing; a game running where nobody can see it is worse
// than a clear refusal, so those drivers are taken only when asked for.
bool InvisibleDriver(const char* driver) {
  return driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

bool InvisibleAllowed() {
  return EnvironmentIs("TERVALO_PLATFORM", "headless") || EnvironmentSet("SDL_VIDEODRIVER");
}

}  // namespace

bool EnsureSdlVideo(std::string* reason) {
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0) return true;
  std::string why;
  // Without a named display only an asked-for driver is tried: probing the window systems would find none
  // and only leave their own complaints on the terminal.
  if (!InvisibleAllowed() && !EnvironmentSet("DISPLAY") && !EnvironmentSet("WAYLAND_DISPLAY")) {
    why = "neither DISPLAY nor WAYLAND_DISPLAY is set (SDL_VIDEODRIVER=offscreen runs without one)";
  } else if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    why = SDL_GetError();
  } else if (InvisibleDriver(SDL_GetCurrentVideoDriver()) && !InvisibleAllowed()) {
    const char* display = std::getenv("DISPLAY");
    why = std::string("the display ") + (display != nullptr ? display : std::getenv("WAYLAND_DISPLAY")) +
          " cannot be opened (SDL_VIDEODRIVER=offscreen runs without one)";
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  } else {
    // Windows are made for OpenGL; the library stays loaded for the process rather than being unloaded and
    // loaded again with each window.
    SDL_GL_LoadLibrary(nullptr);
    return true;
  }
  OutputDebugStringA(("SDL video start failed: " + why + "\n").c_str());
  if (reason != nullptr) *reason = why;
  return false;
}

}  // namespace tervalo::platform
