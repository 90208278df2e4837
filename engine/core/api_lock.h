// api_lock.h -- the engine-wide API lock around start-up, end and per-frame processing: recursive, served in order.
#pragma once

#include "platform/kernel/sync.h"

namespace tervalo {

inline constexpr int API_LOCK_WAITER_LIMIT = 4096;

struct ApiLockWaiter {
  int thread_id;
  platform::EVENT_HANDLE event;  // manual-reset; each entry owns one while the lock exists
};

struct ApiLockState {
  int depth;         // re-entry depth of the holder; 0 when free
  int held;          // 1 while a thread holds the lock
  int owner;         // holder's thread id; -1 after the last release (0 at load); the keyboard poll reads it
  ApiLockWaiter waiters[API_LOCK_WAITER_LIMIT];  // FIFO, entry 0 is the head
  int created;       // 1 once the events and the guard exist
  int waiter_count;  // occupied entries
  platform::CRITICAL_SECTION guard;
};

void LockApiCall();
void UnlockApiCall();
// Frees the events and the guard; the next LockApiCall makes them again.
void FreeApiLock();

}  // namespace tervalo
