// sdl_api.h -- the SDL2 functions the stand-ins call, opened by soname the first time the sdl backend needs them.
#pragma once

#include <SDL.h>
#include <SDL_shape.h>

#include <string>
#include <type_traits>

// Declared here without SDL_syswm.h, whose window-system headers would reach every file that calls SDL.
struct SDL_SysWMinfo;
extern "C" SDL_bool SDL_GetWindowWMInfo(SDL_Window* window, SDL_SysWMinfo* info);

namespace tervalo::platform {

// Every SDL function the stand-ins call, under its exported name (SDL_BlitScaled is a macro for
// SDL_UpperBlitScaled). A headless start calls none of them, so it never maps SDL or what SDL pulls in.
#define TERVALO_SDL_FUNCTIONS(X)                                                                            \
  X(SDL_InitSubSystem) X(SDL_QuitSubSystem) X(SDL_WasInit) X(SDL_GetError) X(SDL_SetHint)                  \
  X(SDL_SetHintWithPriority) X(SDL_free)                                                                    \
  /* video and windows */                                                                                  \
  X(SDL_GetCurrentVideoDriver) X(SDL_CreateWindow) X(SDL_DestroyWindow) X(SDL_ShowWindow) X(SDL_HideWindow) \
  X(SDL_RaiseWindow) X(SDL_MinimizeWindow) X(SDL_GetWindowFlags) X(SDL_GetWindowFromID) X(SDL_GetWindowID)  \
  X(SDL_GetWindowPosition) X(SDL_SetWindowPosition) X(SDL_GetWindowSize) X(SDL_SetWindowSize)               \
  X(SDL_SetWindowTitle) X(SDL_SetWindowIcon) X(SDL_SetWindowBordered) X(SDL_SetWindowAlwaysOnTop)           \
  X(SDL_SetWindowFullscreen) X(SDL_SetWindowKeyboardGrab) X(SDL_SetWindowMouseGrab) X(SDL_GetWindowWMInfo)  \
  X(SDL_GetWindowSurface) X(SDL_UpdateWindowSurface) X(SDL_UpdateWindowSurfaceRects)                        \
  X(SDL_CreateShapedWindow) X(SDL_IsShapedWindow) X(SDL_SetWindowShape) X(SDL_GetShapedWindowMode)          \
  X(SDL_GetCurrentDisplayMode) X(SDL_GetDesktopDisplayMode) X(SDL_GetDisplayMode) X(SDL_GetNumDisplayModes) \
  X(SDL_GetWindowDisplayIndex) X(SDL_GetDisplayBounds)                                                      \
  X(SDL_EnableScreenSaver) X(SDL_DisableScreenSaver) X(SDL_ShowCursor) X(SDL_GetClipboardText)              \
  X(SDL_SetClipboardText) X(SDL_HasClipboardText) X(SDL_ClearComposition)                                   \
  /* surfaces */                                                                                           \
  X(SDL_CreateRGBSurfaceWithFormatFrom) X(SDL_FreeSurface) X(SDL_LockSurface) X(SDL_UnlockSurface)          \
  X(SDL_FillRect) X(SDL_MapRGB) X(SDL_UpperBlitScaled) X(SDL_ConvertPixels)                                 \
  /* OpenGL */                                                                                             \
  X(SDL_GL_LoadLibrary) X(SDL_GL_GetProcAddress) X(SDL_GL_SetAttribute) X(SDL_GL_CreateContext)             \
  X(SDL_GL_DeleteContext) X(SDL_GL_MakeCurrent) X(SDL_GL_GetDrawableSize) X(SDL_GL_SetSwapInterval)         \
  X(SDL_GL_SwapWindow)                                                                                      \
  /* events, keyboard and mouse */                                                                         \
  X(SDL_PollEvent) X(SDL_AddEventWatch) X(SDL_DelEventWatch) X(SDL_GetKeyboardState) X(SDL_GetMouseState)   \
  X(SDL_GetGlobalMouseState)                                                                                \
  /* joysticks */                                                                                          \
  X(SDL_NumJoysticks) X(SDL_JoystickGetDeviceInstanceID) X(SDL_JoystickNameForIndex) X(SDL_JoystickOpen)    \
  X(SDL_JoystickClose) X(SDL_JoystickFromInstanceID) X(SDL_JoystickGetAttached) X(SDL_JoystickNumAxes)      \
  X(SDL_JoystickNumButtons) X(SDL_JoystickNumHats) X(SDL_JoystickGetAxis) X(SDL_JoystickGetButton)          \
  X(SDL_JoystickGetHat) X(SDL_JoystickHasRumble) X(SDL_JoystickRumble) X(SDL_JoystickUpdate)                \
  /* audio */                                                                                              \
  X(SDL_AudioInit) X(SDL_AudioQuit) X(SDL_OpenAudioDevice) X(SDL_CloseAudioDevice) X(SDL_PauseAudioDevice)

struct SdlApi {
#define TERVALO_SDL_SLOT(name) decltype(&::name) name = nullptr;
  TERVALO_SDL_FUNCTIONS(TERVALO_SDL_SLOT)
#undef TERVALO_SDL_SLOT
};

// The table every SDL call of the stand-ins goes through; filled, whole or not at all, by LoadSdl.
extern SdlApi sdl_lib;

// Opens SDL2 once; false, with `why` naming the missing library or function, when this machine lacks it.
// Each entry point of the sdl backend (display, audio output, joysticks, an OpenGL context) asks first.
// Safe from any thread.
bool LoadSdl(std::string* why);

// Tests stand a soname that does not exist in for a machine without SDL2; null restores the real one.
void SetSdlSonameForTests(const char* soname);
// Whether anything asked for SDL since the soname was last set (a headless start must not).
bool SdlLoadTriedForTests();

namespace sdl_call {

// Calls through the table. An object, not a function: a function here would meet SDL's own declaration
// through argument-dependent lookup (SDL_Window* and the like live in the global namespace) and the call
// would be ambiguous. Before a load (an entry point refused) it does nothing and answers zero (or "").
template <auto Slot, typename Function>
struct Forward;

template <auto Slot, typename Result, typename... Args>
struct Forward<Slot, Result (*)(Args...)> {
  Result operator()(Args... args) const {
    Result (*function)(Args...) = sdl_lib.*Slot;
    if (function != nullptr) return function(args...);
    if constexpr (std::is_same_v<Result, const char*>) return "";
    else return Result();
  }
};

}  // namespace sdl_call

// Same-named callers hide SDL's global declarations for unqualified calls in this namespace, so the stand-ins'
// call sites read as plain SDL.
#define TERVALO_SDL_FORWARD(name) inline constexpr sdl_call::Forward<&SdlApi::name, decltype(&::name)> name{};
TERVALO_SDL_FUNCTIONS(TERVALO_SDL_FORWARD)
#undef TERVALO_SDL_FORWARD

}  // namespace tervalo::platform
