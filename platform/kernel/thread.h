// thread.h -- threads and thread ids shaped like the kernel's, over std::thread.
#pragma once

#include <cstdint>

namespace tervalo::platform {

// A small positive id, unique for the process's lifetime (never -1 or 0).
int GetCurrentThreadId();

struct ThreadObject;
using THREAD_HANDLE = ThreadObject*;

using ThreadProc = uint32_t (*)(void* argument);

// Starts the procedure on a new thread; null when the thread cannot be made.
THREAD_HANDLE CreateThread(ThreadProc procedure, void* argument);
// Waits for the thread to end (real milliseconds, or INFINITE from sync.h); WAIT_OBJECT_0 once it has.
uint32_t WaitForThread(THREAD_HANDLE thread, uint32_t milliseconds);
// Gives the thread's result once it has ended; 0 while it runs.
int GetExitCodeThread(THREAD_HANDLE thread, uint32_t* code);
// Joins a thread that has ended (or waits for it) and frees the handle.
int CloseThread(THREAD_HANDLE thread);

}  // namespace tervalo::platform
