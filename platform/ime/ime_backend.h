// ime_backend.h -- what an input-method backend provides; sdl_ime.cpp and headless_ime.cpp fill it.
#pragma once

#include <cstdint>
#include <string>

namespace tervalo::platform {

struct ImeBackend {
  uint32_t (*candidate_list)(void* list, uint32_t size);  // 0: none
  int (*open_status)();
  int (*set_open_status)(int open);
  void (*cancel_composition)();
  int (*set_composition)(const std::string& text);  // 0: not offered
  void (*self_composing)(bool on);                   // the input method edits by itself, text as characters
};

const ImeBackend& SdlImeBackend();
const ImeBackend& HeadlessImeBackend();

}  // namespace tervalo::platform
