// thread.cpp -- threads over std::thread, with an end event so callers can wait with a time-out.
#include "platform/kernel/thread.h"

#include <atomic>
#include <thread>

#include "platform/kernel/sync.h"

namespace tervalo::platform {
namespace {
// Each handle is a heap ThreadObject whose std::thread runs the procedure, stores its result and
// the done flag, then sets a manual-reset end event. WaitForThread waits on that event, and
// GetExitCodeThread reads the result only once done is set. CloseThread joins the thread and then
// frees the event and the object, so it is the last call on a handle.
std::atomic<int> g_next_thread_id{1};
thread_local int t_thread_id = 0;
}  // namespace

int GetCurrentThreadId() {
  // Ids are given on a thread's first ask, counting from 1, so 0 marks a thread that has not asked
  // yet.
  if (t_thread_id == 0) t_thread_id = g_next_thread_id.fetch_add(1);
  return t_thread_id;
}

struct ThreadObject {
  std::thread thread;
  EVENT_HANDLE ended = nullptr;
  std::atomic<uint32_t> exit_code{0};
  std::atomic<bool> done{false};
};

THREAD_HANDLE CreateThread(ThreadProc procedure, void* argument) {
  auto* object = new ThreadObject();
  object->ended = CreateEventA(1, 0);
  try {
    object->thread = std::thread([object, procedure, argument] {
      object->exit_code = procedure(argument);
      object->done = true;
      SetEvent(object->ended);
    });
  } catch (...) {
    CloseEvent(object->ended);
    delete object;
    return nullptr;
  }
  return object;
}

uint32_t WaitForThread(THREAD_HANDLE thread, uint32_t milliseconds) {
  if (thread == nullptr) return WAIT_OBJECT_0;
  return WaitForSingleObject(thread->ended, milliseconds);
}

int GetExitCodeThread(THREAD_HANDLE thread, uint32_t* code) {
  if (thread == nullptr || !thread->done) return 0;
  if (code != nullptr) *code = thread->exit_code;
  return 1;
}

int CloseThread(THREAD_HANDLE thread) {
  if (thread == nullptr) return 0;
  if (thread->thread.joinable()) thread->thread.join();
  CloseEvent(thread->ended);
  delete thread;
  return 1;
}

}  // namespace tervalo::platform
