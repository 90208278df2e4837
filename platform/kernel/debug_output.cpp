// debug_output.cpp -- sends debugger-output text to stderr when asked to by the environment.
#include "platform/kernel/debug_output.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tervalo::platform {

void OutputDebugStringA(const char* text) {
  static const bool enabled = [] {
    const char* value = std::getenv("TERVALO_DEBUG_OUTPUT");
    return value != nullptr && std::strcmp(value, "1") == 0;
  }();
  if (enabled && text != nullptr) std::fputs(text, stderr);
}

}  // namespace tervalo::platform
