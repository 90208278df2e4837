// message_queue.cpp -- the one message queue: posted messages, WM_QUIT, window-system events and timers.
#include <algorithm>
#include <deque>
#include <mutex>

#include "platform/kernel/thread.h"
#include "platform/ime/ime.h"
#include "platform/mci/mci.h"
#include "platform/window/window_backend.h"
#include "platform/winsock/winsock.h"

namespace tervalo::platform {
namespace {

// Guards both the queue and the reader thread's id below, so claiming the queue and posting never
// race.
std::mutex g_queue_mutex;
std::deque<MSG> g_queue;
// Zero means no thread has claimed the queue yet; nothing here sets it back to zero.
int g_queue_thread = 0;  // the thread that reads the queue: the first to make a window or read it

}  // namespace

// The first caller claims the queue under the lock, so of two racing threads exactly one wins;
// every other thread then gets false, and PeekMessageA returns nothing to it.
bool IsQueueThread() {
  std::lock_guard<std::mutex> lock(g_queue_mutex);
  int self = GetCurrentThreadId();
  if (g_queue_thread == 0) g_queue_thread = self;
  return g_queue_thread == self;
}

void EnqueueMessage(const MSG& message) {
  std::lock_guard<std::mutex> lock(g_queue_mutex);
  g_queue.push_back(message);
}

// Drops only messages matching window, message and wParam all together; the rest keep their order.
void PurgeQueuedMessages(HWND window, UINT message, WPARAM wParam) {
  std::lock_guard<std::mutex> lock(g_queue_mutex);
  g_queue.erase(std::remove_if(g_queue.begin(), g_queue.end(),
                               [&](const MSG& m) { return m.hwnd == window && m.message == message && m.wParam == wParam; }),
                g_queue.end());
}

void PurgeWindowMessages(HWND window) {
  std::lock_guard<std::mutex> lock(g_queue_mutex);
  g_queue.erase(std::remove_if(g_queue.begin(), g_queue.end(), [window](const MSG& m) { return m.hwnd == window; }),
                g_queue.end());
}

// A null window posts a thread message; a non-null handle that is not a live window returns 0 and
// queues nothing.
int PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (window != nullptr && IsWindow(window) == 0) return 0;
  EnqueueMessage({window, message, wParam, lParam});
  return 1;
}

void PostQuitMessage(int exit_code) { EnqueueMessage({nullptr, WM_QUIT, static_cast<WPARAM>(exit_code), 0}); }

// The backend, sockets and MCI are polled first so that whatever they enqueue is seen by this same
// call. A null filter takes the oldest message of any kind, thread messages included; a window
// filter skips thread messages such as WM_QUIT.
int PeekMessageA(MSG* message, HWND filter, UINT remove) {
  if (message == nullptr || !IsQueueThread()) return 0;
  ActiveWindowBackend().pump_events();
  PollAsyncSockets();
  PollMciNotifications();
  {
    std::lock_guard<std::mutex> lock(g_queue_mutex);
    auto it = std::find_if(g_queue.begin(), g_queue.end(),
                           [filter](const MSG& m) { return filter == nullptr || m.hwnd == filter; });
    if (it != g_queue.end()) {
      *message = *it;
      if (remove == PM_REMOVE) g_queue.erase(it);
      return 1;
    }
  }
  // Timers come only when nothing else waits, as on the platform this stands in for.
  if (!TakeDueTimerMessage(message, false)) return 0;
  // The first take only looked, so a timer turned away here stays pending.
  if (filter != nullptr && message->hwnd != filter) return 0;  // another window's timer stays due
  // Only now, after the filter passed, is the due timer actually consumed.
  if (remove == PM_REMOVE) TakeDueTimerMessage(message, true);
  return 1;
}

int TranslateMessage(const MSG*) { return 0; }  // characters arrive already translated (WM_CHAR)

// Thread messages have no window and go nowhere (0). A WM_TIMER carrying a procedure in lParam
// calls it directly instead of the window procedure, and not at all once the window is gone.
LRESULT DispatchMessageA(const MSG* message) {
  if (message == nullptr || message->hwnd == nullptr) return 0;
  if (message->message == WM_TIMER && message->lParam != 0) {
    auto procedure = reinterpret_cast<TIMERPROC>(message->lParam);
    if (IsWindow(message->hwnd) != 0) procedure(message->hwnd, WM_TIMER, message->wParam, 0);
    return 0;
  }
  PrepareImeMessage(*message);
  return SendMessageA(message->hwnd, message->message, message->wParam, message->lParam);
}

int CountQueuedMessages() {
  std::lock_guard<std::mutex> lock(g_queue_mutex);
  return static_cast<int>(g_queue.size());
}

}  // namespace tervalo::platform
