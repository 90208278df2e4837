// user_message.cpp -- one line on stderr for the person at the terminal, when the engine cannot do its job.
#include "engine/core/user_message.h"

#include <errno.h>

#include <cstdarg>
#include <cstdio>

namespace tervalo {

void SayOnStderr(const char* format, ...) {
  char message[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, message);
  std::fflush(stderr);
}

}  // namespace tervalo
