// api_lock.cpp -- the API lock: recursive for its holder, other threads queued and woken one by one in order.
#include "engine/core/api_lock.h"

#include "engine/core/system_state.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/thread.h"

namespace tervalo {
namespace {

using namespace platform;

void Acquire(ApiLockState& lock, int self) {
  lock.depth += 1;
  lock.held = 1;
  lock.owner = self;
  LeaveCriticalSection(&lock.guard);
}

// The head leaves the queue: the entries behind it move forward with their events, its event goes to the tail.
void LeaveQueueHead(ApiLockState& lock) {
  int count = lock.waiter_count;
  if (count > 1) {
    EVENT_HANDLE head_event = lock.waiters[0].event;
    for (int i = 1; i < count; ++i) lock.waiters[i - 1] = lock.waiters[i];
    lock.waiters[count - 1] = {0, head_event};
  } else {
    lock.waiters[0].thread_id = 0;
  }
  lock.waiter_count = count - 1;
}

}  // namespace

void LockApiCall() {
  ApiLockState& lock = g_SystemState.api_lock;
  if (lock.created == 0) {
    // The first call comes from the main thread before any other thread uses the engine.
    lock.created = 1;
    // A slot's event is made when a thread first waits in it: most runs never queue, and making all of them
    // here would be thousands of allocations before the first frame.
    for (ApiLockWaiter& waiter : lock.waiters) waiter.thread_id = 0;
    InitializeCriticalSection(&lock.guard);
  }
  const int self = GetCurrentThreadId();
  for (;;) {
    EnterCriticalSection(&lock.guard);
    if (lock.held != 0) {
      if (lock.owner == self) return Acquire(lock, self);
    } else if (lock.waiter_count == 0) {
      return Acquire(lock, self);
    } else if (lock.waiters[0].thread_id == self) {
      LeaveQueueHead(lock);
      return Acquire(lock, self);
    }
    if (lock.waiter_count == API_LOCK_WAITER_LIMIT) {
      LeaveCriticalSection(&lock.guard);
      Sleep(1);
      continue;
    }
    ApiLockWaiter& entry = lock.waiters[lock.waiter_count];
    if (entry.event == nullptr) entry.event = CreateEventA(1, 0);
    entry.thread_id = self;
    EVENT_HANDLE event = entry.event;
    lock.waiter_count += 1;
    LeaveCriticalSection(&lock.guard);
    WaitForSingleObject(event, INFINITE);
    ResetEvent(event);
  }
}

void UnlockApiCall() {
  ApiLockState& lock = g_SystemState.api_lock;
  if (lock.created == 0) return;
  EnterCriticalSection(&lock.guard);
  // A release with nothing held does nothing: the depth never goes negative.
  if (lock.depth <= 0) {
    LeaveCriticalSection(&lock.guard);
    return;
  }
  bool wake = false;
  if (lock.depth == 1) {
    lock.held = 0;
    lock.owner = -1;
    wake = lock.waiter_count > 0;
  }
  lock.depth -= 1;
  EVENT_HANDLE head_event = wake ? lock.waiters[0].event : nullptr;
  LeaveCriticalSection(&lock.guard);
  if (wake) {
    SetEvent(head_event);
    Sleep(0);
  }
}

void FreeApiLock() {
  ApiLockState& lock = g_SystemState.api_lock;
  if (lock.created == 0) return;
  lock.created = 0;
  for (ApiLockWaiter& waiter : lock.waiters) {
    if (waiter.event != nullptr) CloseEvent(waiter.event);
    waiter.event = nullptr;
  }
  DeleteCriticalSection(&lock.guard);
}

}  // namespace tervalo
