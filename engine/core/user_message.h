// user_message.h -- one line on stderr for the person at the terminal, when the engine cannot do its job.
#pragma once

namespace tervalo {

// Writes "<program>: <message>" and a line feed. The message is UTF-8 (not the engine's character set).
void SayOnStderr(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace tervalo
