// sync.h -- critical sections and events shaped like the kernel's, over std::mutex and condition variables.
#pragma once

#include <cstdint>

namespace tervalo::platform {

// Recursive for its owner, as the kernel's are. Holds its mutex out of line so the record stays plain.
struct CRITICAL_SECTION {
  void* impl;
};

void InitializeCriticalSection(CRITICAL_SECTION* section);
void DeleteCriticalSection(CRITICAL_SECTION* section);
void EnterCriticalSection(CRITICAL_SECTION* section);
void LeaveCriticalSection(CRITICAL_SECTION* section);

// An event object; null is "no event".
struct EventObject;
using EVENT_HANDLE = EventObject*;

inline constexpr uint32_t INFINITE = 0xFFFFFFFFu;
inline constexpr uint32_t WAIT_OBJECT_0 = 0;
inline constexpr uint32_t WAIT_TIMEOUT = 258;

EVENT_HANDLE CreateEventA(int manual_reset, int initial_state);
int SetEvent(EVENT_HANDLE event);
int ResetEvent(EVENT_HANDLE event);
// Waits until the event is signalled or the time-out (real milliseconds) passes.
uint32_t WaitForSingleObject(EVENT_HANDLE event, uint32_t milliseconds);
int CloseEvent(EVENT_HANDLE event);

}  // namespace tervalo::platform
