// sdl_ime.cpp -- the input method over SDL: its composition comes as editing events; candidates stay inside it.
#include "platform/ime/ime_backend.h"
#include "platform/sdl/sdl_api.h"

namespace tervalo::platform {
namespace {

// SDL hands out neither candidate lists nor the open state, and cannot set a composition.
uint32_t NoCandidates(void*, uint32_t) { return 0; }
int Closed() { return 0; }
int NoOpenStatus(int) { return 0; }
int NoComposition(const std::string&) { return 0; }
void Cancel() { SDL_ClearComposition(); }
void SelfComposing(bool on) { SDL_SetHint(SDL_HINT_IME_INTERNAL_EDITING, on ? "1" : "0"); }

}  // namespace

const ImeBackend& SdlImeBackend() {
  static const ImeBackend backend{NoCandidates, Closed, NoOpenStatus, Cancel, NoComposition, SelfComposing};
  return backend;
}

}  // namespace tervalo::platform
