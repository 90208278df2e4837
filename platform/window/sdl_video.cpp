// sdl_video.cpp -- SDL's video subsystem, started on first use and left running for the other stand-ins.
#include "platform/window/sdl_video.h"

#include <SDL.h>

#include "platform/kernel/debug_output.h"

namespace tervalo::platform {

bool EnsureSdlVideo() {
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0) return true;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    OutputDebugStringA("SDL video start failed: ");
    OutputDebugStringA(SDL_GetError());
    OutputDebugStringA("\n");
    return false;
  }
  // Windows are made for OpenGL; the library stays loaded for the process rather than being unloaded and
  // loaded again with each window.
  SDL_GL_LoadLibrary(nullptr);
  return true;
}

}  // namespace tervalo::platform
