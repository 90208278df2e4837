// network_state.cpp -- the network layer's state record, handle validation and its error log line.
#include <cstdarg>

#include "engine/core/log.h"
#include "engine/network/network_inner.h"

namespace tervalo {

// The single layer-wide state; StartNetWork zeroes it and then fills it in.
NetWorkState g_NetWorkState;

// Null before the layer is started; otherwise whatever LookupHandle finds in the slots for this
// handle.
NetWorkRecord* GetNetWorkRecord(int handle) {
  const NetWorkState& state = g_NetWorkState;
  return state.initialised != 0 ? LookupHandle(state.sockets, handle) : nullptr;
}

// Queued window messages are pumped first, so socket events already waiting update the record
// before it is checked. Returns the record with *result 0, or null with *result -1 after logging
// the calling function's name.
NetWorkRecord* EnterTransfer(int handle, const char* function, int* result) {
  PumpNetWorkMessages(0);
  NetWorkRecord* record = GetNetWorkRecord(handle);
  *result = 0;
  if (record == nullptr || record->in_use == 0) {
    WriteLogFormat("有効なネットワークハンドルではありません in %s", function);
  } else if (record->error != 0) {
    WriteLogFormat("このネットワークハンドルにはエラーが発生しています in %s", function);
  } else {
    return record;
  }
  *result = -1;
  return nullptr;
}

// The Winsock error code is appended to the formatted text, and -1 is always returned so callers
// can return this call's result directly.
int WriteNetWorkErrorLog(const char* format, ...) {
  char text[FORMAT_BUFFER_SIZE];
  va_list args;
  va_start(args, format);
  FormatStringV(text, format, args);
  va_end(args);
  WriteLogFormat("ネットワークログ。%s[%d]", text, platform::WSAGetLastError());
  return -1;
}

}  // namespace tervalo
