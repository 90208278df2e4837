// sdl_video.cpp -- SDL's video subsystem, started on first use and left running for the other stand-ins.
#include "platform/window/sdl_video.h"

#include <SDL.h>

#include "platform/kernel/debug_output.h"

namespace tervalo::platform {

namespace {

void ReportSdlFailure(const char* what) {
  OutputDebugStringA(what);
  OutputDebugStringA(SDL_GetError());
  OutputDebugStringA("\n");
}

}  // namespace

bool EnsureSdlVideo() {
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0) return true;
  // A window's surface is SDL's own framebuffer (X11 shared memory), not a texture drawn through OpenGL:
  // under a software OpenGL that path costs several times the frame itself.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    ReportSdlFailure("SDL video start failed: ");
    return false;
  }
  return true;
}

bool EnsureSdlOpenGl() {
  static bool loaded = false;
  if (loaded) return true;
  // Loaded once and kept for the process rather than unloaded and loaded again with each GL window.
  if (SDL_GL_LoadLibrary(nullptr) != 0) {
    ReportSdlFailure("OpenGL library load failed: ");
    return false;
  }
  loaded = true;
  return true;
}

}  // namespace tervalo::platform
