// engine_entry.cpp -- the public entry points, each inside the API lock, and the fatal exit.
#include <cstdarg>
#include <cstdlib>

#include "engine/core/api_lock.h"
#include "engine/core/engine_frame.h"
#include "engine/core/frame_events.h"
#include "engine/core/log.h"
#include "engine/core/startup.h"
#include "engine/core/system_state.h"

namespace tervalo {

int StartUpEngine() {
  if (g_SystemState.run.initialised != 0) return 0;
  LockApiCall();
  int result = StartUpEngineInner();
  UnlockApiCall();
  return result;
}

int ShutDownEngine() {
  if (g_SystemState.run.initialised == 0) return 0;
  LockApiCall();
  int result = ShutDownEngineInner();
  UnlockApiCall();
  FreeApiLock();
  return result;
}

int ProcessFrameEvents() {
  LockApiCall();
  int result = ProcessGameFrameEvents();
  UnlockApiCall();
  return result;
}

void ExitWithFatalError(const char* message) {
  WriteLogText(message != nullptr ? message : "");
  WriteLogText("\n");
  ShutDownEngineInner();
  FreeApiLock();
  // Other engine threads may still run: leave without running static destructors under them.
  std::_Exit(-1);
}

void ExitWithFatalErrorFormat(const char* format, ...) {
  // FormatStringV never writes past FORMAT_BUFFER_SIZE bytes.
  char message[FORMAT_BUFFER_SIZE];
  va_list args;
  va_start(args, format);
  FormatStringV(message, format, args);
  va_end(args);
  ExitWithFatalError(message);
}

}  // namespace tervalo
