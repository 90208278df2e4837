// sdl_video.cpp -- SDL's video subsystem, started on first use and left running for the other stand-ins.
#include "platform/window/sdl_video.h"

#include <cstdlib>
#include <cstring>

#include "platform/kernel/debug_output.h"
#include "platform/sdl/sdl_api.h"

namespace tervalo::platform {
namespace {

void ReportSdlFailure(const char* what, const char* why) {
  OutputDebugStringA(what);
  OutputDebugStringA(why);
  OutputDebugStringA("\n");
}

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
  std::string why;
  if (!LoadSdl(&why)) {
    ReportSdlFailure("SDL video start failed: ", why.c_str());
    if (reason != nullptr) *reason = why;
    return false;
  }
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0) return true;
  // A window's surface is SDL's own framebuffer (X11 shared memory), not a texture drawn through OpenGL:
  // under a software OpenGL that path costs several times the frame itself.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // Without a named display only an asked-for driver is tried: probing the window systems would find none
  // and only leave their own complaints on the terminal.
  if (!InvisibleAllowed() && !EnvironmentSet("DISPLAY") && !EnvironmentSet("WAYLAND_DISPLAY")) {
    why = "neither DISPLAY nor WAYLAND_DISPLAY is set (SDL_VIDEODRIVER=offscreen runs without one)";
  } else if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    why = SDL_GetError();
  } else if (InvisibleDriver(SDL_GetCurrentVideoDriver()) && !InvisibleAllowed()) {
    const char* display = EnvironmentSet("DISPLAY") ? std::getenv("DISPLAY") : std::getenv("WAYLAND_DISPLAY");
    why = std::string("the display ") + display + " cannot be opened (SDL_VIDEODRIVER=offscreen runs without one)";
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  } else {
    return true;
  }
  ReportSdlFailure("SDL video start failed: ", why.c_str());
  if (reason != nullptr) *reason = why;
  return false;
}

bool EnsureSdlOpenGl() {
  static bool loaded = false;
  if (loaded) return true;
  // Loaded once and kept for the process rather than unloaded and loaded again with each GL window.
  if (SDL_GL_LoadLibrary(nullptr) != 0) {
    ReportSdlFailure("OpenGL library load failed: ", SDL_GetError());
    return false;
  }
  loaded = true;
  return true;
}

}  // namespace tervalo::platform
