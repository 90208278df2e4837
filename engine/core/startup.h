// startup.h -- the start-up and end sequences and the fatal exit, run inside (or instead of) the API lock.
#pragma once

namespace tervalo {

int StartUpEngineInner();
int ShutDownEngineInner();

[[noreturn]] void ExitWithFatalError(const char* message);
[[noreturn]] void ExitWithFatalErrorFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace tervalo
