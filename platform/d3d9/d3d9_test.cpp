// d3d9_test.cpp -- the test switches, call counters, object count and log line of the Direct3D 9 stand-in.
#include <cstdarg>
#include <cstdio>

#include "platform/d3d9/d3d9_internal.h"
#include "platform/kernel/debug_output.h"

namespace tervalo::platform {

namespace d3d9 {

namespace {
D3D9TestSwitches g_switches;
D3D9CallCounts g_counts{};
std::atomic<int> g_live_objects{0};
}  // namespace

const D3D9TestSwitches& Switches() { return g_switches; }
D3D9CallCounts& Counts() { return g_counts; }
std::atomic<int>& LiveObjects() { return g_live_objects; }

void LogLine(const char* format, ...) {
  // The buffer starts with the 6-character prefix. Limiting vsnprintf to sizeof(text) - 8 leaves
  // room to append the newline and a new terminator. At most 503 characters plus a NUL land after
  // the prefix, so the newline goes at index 509 at the latest.
  char text[512] = "d3d9: ";
  va_list arguments;
  va_start(arguments, format);
  vsnprintf(text + 6, sizeof(text) - 8, format, arguments);
  va_end(arguments);
  size_t length = 0;
  while (text[length] != '\0') ++length;
  text[length] = '\n';
  text[length + 1] = '\0';
  OutputDebugStringA(text);
}

}  // namespace d3d9

// The whole struct is replaced. Objects read the switches at each call, so the change applies from
// their next call.
void SetD3D9TestSwitches(const D3D9TestSwitches& switches) { d3d9::g_switches = switches; }
void ResetD3D9TestSwitches() { d3d9::g_switches = D3D9TestSwitches{}; }
void LoseD3D9Devices() { d3d9::LoseAllDevices(); }
// The counts are returned by value, a snapshot that later calls do not change.
D3D9CallCounts GetD3D9CallCounts() { return d3d9::g_counts; }
void ResetD3D9CallCounts() { d3d9::g_counts = D3D9CallCounts{}; }
int CountLiveD3D9Objects() { return d3d9::g_live_objects.load(); }

}  // namespace tervalo::platform
