// debug_output.h -- the debugger output channel: stderr when TERVALO_DEBUG_OUTPUT=1, else nowhere.
#pragma once

namespace tervalo::platform {

void OutputDebugStringA(const char* text);

}  // namespace tervalo::platform
