// sync.cpp -- critical sections over std::recursive_mutex, events over a mutex and a condition variable.
#include "platform/kernel/sync.h"

#include <condition_variable>
#include <mutex>

namespace tervalo::platform {

// Critical sections keep a heap std::recursive_mutex in impl: InitializeCriticalSection makes it,
// Enter and Leave lock and unlock it, and DeleteCriticalSection frees it, so a section is entered
// only between those two calls. Events are heap EventObjects whose signalled flag is read and
// written only under their own mutex; SetEvent raises it and wakes every waiter, ResetEvent lowers
// it, and WaitForSingleObject sleeps until it is raised.
void InitializeCriticalSection(CRITICAL_SECTION* section) { section->impl = new std::recursive_mutex(); }

void DeleteCriticalSection(CRITICAL_SECTION* section) {
  delete static_cast<std::recursive_mutex*>(section->impl);
  section->impl = nullptr;
}

void EnterCriticalSection(CRITICAL_SECTION* section) { static_cast<std::recursive_mutex*>(section->impl)->lock(); }

void LeaveCriticalSection(CRITICAL_SECTION* section) { static_cast<std::recursive_mutex*>(section->impl)->unlock(); }

struct EventObject {
  std::mutex mutex;
  std::condition_variable changed;
  bool manual_reset = false;
  bool signalled = false;
};

EVENT_HANDLE CreateEventA(int manual_reset, int initial_state) {
  auto* event = new EventObject();
  event->manual_reset = manual_reset != 0;
  event->signalled = initial_state != 0;
  return event;
}

int SetEvent(EVENT_HANDLE event) {
  if (event == nullptr) return 0;
  {
    std::lock_guard<std::mutex> lock(event->mutex);
    event->signalled = true;
  }
  event->changed.notify_all();
  return 1;
}

int ResetEvent(EVENT_HANDLE event) {
  if (event == nullptr) return 0;
  std::lock_guard<std::mutex> lock(event->mutex);
  event->signalled = false;
  return 1;
}

uint32_t WaitForSingleObject(EVENT_HANDLE event, uint32_t milliseconds) {
  if (event == nullptr) return WAIT_TIMEOUT;
  std::unique_lock<std::mutex> lock(event->mutex);
  auto is_set = [event] { return event->signalled; };
  if (milliseconds == INFINITE) {
    event->changed.wait(lock, is_set);
  } else if (!event->changed.wait_for(lock, std::chrono::milliseconds(milliseconds), is_set)) {
    return WAIT_TIMEOUT;
  }
  // An auto-reset event is lowered, under the same lock, by the waiter that saw it, so each
  // SetEvent releases one wait; a manual-reset event stays raised for every waiter.
  if (!event->manual_reset) event->signalled = false;
  return WAIT_OBJECT_0;
}

int CloseEvent(EVENT_HANDLE event) {
  delete event;
  return 1;
}

}  // namespace tervalo::platform
