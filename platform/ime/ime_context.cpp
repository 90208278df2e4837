// ime_context.cpp -- the one input context: compositions and results become IME messages or characters.
#include <cstring>
#include <deque>
#include <mutex>

#include "platform/backend.h"
#include "platform/ime/ime.h"
#include "platform/ime/ime_backend.h"

namespace tervalo::platform {
namespace {

// The only handle ImmGetContext gives out; every Imm* call rejects any other value.
constexpr HIMC kContext = 1;
// When 256 snapshots are waiting, the oldest is dropped; its message, when handled, then reads an
// empty state.
constexpr size_t kSnapshotLimit = 256;

// The state one WM_IME_COMPOSITION announced; its wParam names it.
struct Snapshot {
  // Ids start at 1, so 0 marks the empty snapshot that g_current is reset to.
  WPARAM id = 0;
  std::string composition;
  int cursor = 0;
  std::string result;
};

// Recursive because ImmSetCompositionStringA calls ImeCompositionChanged while holding it, and
// that function locks again.
std::recursive_mutex g_mutex;
std::deque<Snapshot> g_snapshots;
WPARAM g_next_id = 1;
Snapshot g_current;  // what the Imm* reads see: the message being handled
bool g_composing = false;
// Set after a clear: the end message waits for a result to arrive or for ImeFinishPump.
bool g_end_pending = false;
bool g_enabled = true;
HWND g_window = nullptr;  // the window that last composed: a cancel ends its composition

const ImeBackend& ActiveIme() { return IsHeadless() ? HeadlessImeBackend() : SdlImeBackend(); }

// Runs with g_mutex held; the id travels as the message's wParam so PrepareImeMessage can find
// this snapshot again.
void PostComposition(HWND window, LPARAM parts, const std::string& composition, int cursor, const std::string& result) {
  Snapshot snapshot{g_next_id++, composition, cursor, result};
  if (g_snapshots.size() == kSnapshotLimit) g_snapshots.pop_front();
  g_snapshots.push_back(snapshot);
  PostMessageA(window, WM_IME_COMPOSITION, snapshot.id, parts);
}

void EndComposition(HWND window) {
  g_composing = false;
  g_end_pending = false;
  PostMessageA(window, WM_IME_ENDCOMPOSITION, 0, 0);
}

// With no buffer it returns the full length; otherwise it copies at most size bytes, adds no NUL
// and returns the count copied. For "abcde" with size 3 it copies "abc" and returns 3.
int CopyOut(const std::string& bytes, void* buffer, uint32_t size) {
  if (buffer == nullptr || size == 0) return static_cast<int>(bytes.size());
  size_t n = bytes.size() < size ? bytes.size() : size;
  std::memcpy(buffer, bytes.data(), n);
  return static_cast<int>(n);
}

}  // namespace

void ImeCompositionChanged(HWND window, const std::string& composition, int cursor_bytes) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  if (!g_enabled || window == nullptr) return;
  g_window = window;
  // Only the first change of a composition posts the start message; later changes post only the
  // composition.
  if (!g_composing) {
    g_composing = true;
    PostMessageA(window, WM_IME_STARTCOMPOSITION, 0, 0);
  }
  // A change after a clear means the composition goes on, so any end still waiting is withdrawn.
  g_end_pending = false;
  PostComposition(window, GCS_COMPSTR | GCS_CURSORPOS, composition, cursor_bytes, "");
}

void ImeCompositionCleared(HWND window) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  if (!g_composing || window == nullptr) return;
  // The result, when there is one, comes next: the end waits for it or for the pump's end.
  PostComposition(window, GCS_COMPSTR | GCS_CURSORPOS, "", 0, "");
  g_end_pending = true;
}

void ImeTextEntered(HWND window, const std::string& text) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  if (window == nullptr) return;
  if (g_composing && g_enabled) {
    // The result message also carries an empty composition, and the end follows it at once.
    PostComposition(window, GCS_RESULTSTR | GCS_COMPSTR | GCS_CURSORPOS, "", 0, text);
    EndComposition(window);
    return;
  }
  // When the input method is disabled or nothing is being composed, the text arrives as one
  // WM_CHAR per byte.
  for (unsigned char byte : text) PostMessageA(window, WM_CHAR, byte, 0);
}

void ImeFinishPump(HWND window) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  if (g_end_pending && window != nullptr) EndComposition(window);
}

bool ImeEnabled() {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  return g_enabled;
}

void PrepareImeMessage(const MSG& message) {
  if (message.message != WM_IME_COMPOSITION) return;
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  // Reset first, so a message whose snapshot was dropped reads empty strings and cursor 0.
  g_current = Snapshot{};
  // Snapshots are queued in id order, so every one up to this message's id is removed and the
  // matching one kept. With ids 3, 4, 5 queued and wParam 4, snapshot 3 is dropped, 4 becomes
  // current and 5 stays.
  while (!g_snapshots.empty() && g_snapshots.front().id <= message.wParam) {
    if (g_snapshots.front().id == message.wParam) g_current = g_snapshots.front();
    g_snapshots.pop_front();
  }
}

HIMC ImmGetContext(HWND window) { return window != nullptr ? kContext : 0; }
int ImmReleaseContext(HWND, HIMC context) { return context == kContext ? 1 : 0; }

int ImmGetCompositionStringA(HIMC context, uint32_t index, void* buffer, uint32_t size) {
  if (context != kContext) return -1;
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  switch (index) {
    case GCS_COMPSTR: return CopyOut(g_current.composition, buffer, size);
    case GCS_RESULTSTR: return CopyOut(g_current.result, buffer, size);
    case GCS_CURSORPOS: return g_current.cursor;
    default: return 0;  // no clause information is given by the input methods here
  }
}

uint32_t ImmGetCandidateListA(HIMC context, uint32_t, void* list, uint32_t size) {
  if (context != kContext) return 0;
  return ActiveIme().candidate_list(list, list != nullptr ? size : 0);
}

int ImmGetOpenStatus(HIMC context) { return context == kContext ? ActiveIme().open_status() : 0; }
int ImmSetOpenStatus(HIMC context, int open) { return context == kContext ? ActiveIme().set_open_status(open) : 0; }

int ImmNotifyIME(HIMC context, uint32_t action, uint32_t index, uint32_t) {
  // Only cancelling the composition string is handled; any other notification returns 0 and
  // changes nothing.
  if (context != kContext || action != NI_COMPOSITIONSTR || index != CPS_CANCEL) return 0;
  // The backend is cancelled before the lock is taken; then the engine's composition is emptied
  // and ended on the window that last composed.
  ActiveIme().cancel_composition();
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  if (g_composing && g_window != nullptr) {
    PostComposition(g_window, GCS_COMPSTR | GCS_CURSORPOS, "", 0, "");
    EndComposition(g_window);
  }
  return 1;
}

int ImmSetCompositionStringA(HIMC context, uint32_t index, const void* composition, uint32_t size, const void*, uint32_t) {
  // A null pointer is accepted only with size 0, which sets an empty composition.
  if (context != kContext || index != SCS_SETSTR || (composition == nullptr && size != 0)) return 0;
  std::string text(static_cast<const char*>(composition), size);
  if (ActiveIme().set_composition(text) == 0) return 0;
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  // The cursor is placed after the last byte of the new text.
  if (g_window != nullptr) ImeCompositionChanged(g_window, text, static_cast<int>(text.size()));
  return 1;
}

int WINNLSEnableIME(HWND, int enable) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  int previous = g_enabled ? 1 : 0;
  g_enabled = enable != 0;
  // Disabling tells the backend to compose by itself; enabling turns that off again.
  ActiveIme().self_composing(!g_enabled);
  return previous;
}

}  // namespace tervalo::platform
