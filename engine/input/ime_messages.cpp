// ime_messages.cpp -- the window's IME messages: composition, result text into the queue, candidate list.
#include <algorithm>

#include "engine/core/frame_events.h"
#include "engine/core/log.h"
#include "engine/core/startup.h"
#include "engine/core/system_state.h"
#include "engine/core/tracked_memory.h"
#include "engine/core/window_helpers.h"
#include "engine/input/text_entry.h"
#include "platform/ime/ime.h"
#include "platform/kernel/clock.h"

namespace tervalo {

using namespace platform;

namespace {

// Clears pointer and size with the free so a later close, disable or read does not free the same
// block again.
void FreeCandidateList() {
  TextEntryState& state = g_TextEntryState;
  FreeTrackedMemory(state.candidate_list);
  state.candidate_list = nullptr;
  state.candidate_size = 0;
}

// Keeps at most 1023 bytes and the NUL.
void ReadComposition(HIMC context) {
  char* composition = g_TextEntryState.composition;
  // A negative error return is clamped to 0, leaving an empty string.
  int n = ImmGetCompositionStringA(context, GCS_COMPSTR, composition, IME_TEXT_SIZE - 1);
  composition[std::clamp(n, 0, IME_TEXT_SIZE - 1)] = '\0';
}

void QueueResult(HIMC context) {
  // The first call only asks for the result's byte length; the text has no terminating NUL and is
  // passed on with its length.
  int size = ImmGetCompositionStringA(context, GCS_RESULTSTR, nullptr, 0);
  if (size <= 0) return;
  auto* text = static_cast<char*>(AllocTrackedMemory(size, __FILE__, __LINE__));
  if (text == nullptr) return;
  int got = ImmGetCompositionStringA(context, GCS_RESULTSTR, text, static_cast<uint32_t>(size));
  // Bytes that do not fit the queue are dropped; PushInputText's count is not used.
  if (got > 0) PushInputText(text, std::min(got, size));
  FreeTrackedMemory(text);
}

void HandleComposition(HWND window, LPARAM parts) {
  TextEntryState& state = g_TextEntryState;
  HIMC context = ImmGetContext(window);
  if ((parts & GCS_COMPSTR) != 0) ReadComposition(context);
  if ((parts & GCS_RESULTSTR) != 0) {
    QueueResult(context);
    // Read again after the result is queued so the stored composition matches what is left of it.
    ReadComposition(context);
  }
  if ((parts & GCS_CURSORPOS) != 0) {
    // The IME gives the cursor in bytes; it is stored as a character count of the composition.
    int position = ImmGetCompositionStringA(context, GCS_CURSORPOS, nullptr, 0);
    state.composition_cursor = CountCharsWithinBytes(state.composition, position);
  }
  if ((parts & GCS_COMPCLAUSE) != 0) {
    int n = ImmGetCompositionStringA(context, GCS_COMPCLAUSE, state.clauses, IME_TEXT_SIZE);
    // The clause data are 4-byte offsets, so the byte count divided by 4 gives their number.
    state.clause_count = std::max(n, 0) / 4;
  }
  ImmReleaseContext(window, context);
}

void ReadCandidateList(HWND window) {
  TextEntryState& state = g_TextEntryState;
  HIMC context = ImmGetContext(window);
  uint32_t size = ImmGetCandidateListA(context, 0, nullptr, 0);
  if (size == 0) {
    // Both values print full width: 64-bit pointers must not be cut to 32 bits.
    char line[FORMAT_BUFFER_SIZE];
    FormatString(line, "漢字変換候補のデータサイズが０でした  DefHWND:%08llx IMC:%08llx\n",
                 static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(window)),
                 static_cast<unsigned long long>(context));
    WriteLogText(line);
    ImmReleaseContext(window, context);
    return;
  }
  // The old list is freed only once a new one has a non-zero size; a zero size keeps the previous
  // list.
  FreeCandidateList();
  state.candidate_list = AllocTrackedMemory(size, __FILE__, __LINE__);
  // Failing to store the candidates ends the process.
  if (state.candidate_list == nullptr)
    ExitWithFatalErrorFormat("漢字変換候補を保存するメモリの確保に失敗しました( 確保しようとしたサイズ %d バイト )",
                             static_cast<int>(size));
  state.candidate_size = static_cast<int>(size);
  if (ImmGetCandidateListA(context, 0, state.candidate_list, size) == 0) {
    // Cleared as it is freed: the next close or read must not free it again.
    FreeCandidateList();
    char line[FORMAT_BUFFER_SIZE];
    FormatString(line, "漢字変換候補の取得に失敗しました  BufSize:%d\n", static_cast<int>(size));
    WriteLogText(line);
  }
  ImmReleaseContext(window, context);
}

// Lets the input method settle after its open state changed: frames for up to 2000 us, 1 ms a round.
void AwaitOpenStatus(HWND window, WPARAM wParam, LPARAM lParam) {
  TextEntryState& state = g_TextEntryState;
  // Frame processing below can deliver another open-status notice; the flag makes that nested call
  // return at once.
  if (state.in_open_status_step != 0) return;
  state.in_open_status_step = 1;
  // Default handling runs first so the open state has changed before it is polled.
  DefWindowProcA(window, WM_IME_NOTIFY, wParam, lParam);
  uint64_t start = GetTickMicroseconds(0);
  while (ProcessFrameEventsInner() == 0 && GetTickMicroseconds(0) - start < 2000) platform::Sleep(1);
  HIMC context = ImmGetContext(window);
  state.ime_open = ImmGetOpenStatus(context);
  ImmReleaseContext(window, context);
  state.in_open_status_step = 0;
}

}  // namespace

LRESULT HandleImeMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  TextEntryState& state = g_TextEntryState;
  // Every IME message, including ignored ones, sets the flag and stamps the input time.
  state.ime_message_flag = 1;
  StampTextInputTime();
  switch (message) {
    case WM_IME_STARTCOMPOSITION:
      state.composition_active = 1;
      state.composition_cursor = 0;
      return 0;
    case WM_IME_ENDCOMPOSITION:
      state.composition[0] = '\0';
      state.composition_active = 0;
      return 0;
    case WM_IME_COMPOSITION:
      HandleComposition(window, lParam);
      return 0;
    case WM_IME_SETCONTEXT:
      // An lParam of 0 clears the show flags, so the system does not draw its own composition or
      // candidate windows.
      return DefWindowProcA(window, message, wParam, 0);
    case WM_IME_NOTIFY:
      switch (wParam) {
        case IMN_OPENCANDIDATE: case IMN_CHANGECANDIDATE: case IMN_SETCANDIDATEPOS:
          ReadCandidateList(window);
          return 0;
        case IMN_CLOSECANDIDATE:
          FreeCandidateList();
          return 0;
        case IMN_SETOPENSTATUS:
          AwaitOpenStatus(window, wParam, lParam);
          return 0;
        default:
          return DefWindowProcA(window, message, wParam, lParam);
      }
    default:
      // Other IME messages are taken without default handling.
      return 0;
  }
}

int IsImeEnabled() { return g_TextEntryState.ime_enabled; }

void NoteWindowActivatedForTextEntry() {
  TextEntryState& state = g_TextEntryState;
  // Set only when the window comes back with the IME both enabled and open.
  if (state.ime_enabled != 0 && state.ime_open != 0) state.resync_step = 1;
}

int SetImeEnabled(int flag) {
  TextEntryState& state = g_TextEntryState;
  // WINNLSEnableIME is called only on a change; disabling also drops the candidate list and
  // composition.
  if (state.ime_enabled == flag) return 0;
  state.ime_enabled = flag;
  WINNLSEnableIME(g_SystemState.main_window, flag);
  if (flag == 0) {
    FreeCandidateList();
    state.composition[0] = '\0';
    state.composition_active = 0;
  }
  return 0;
}

int StampTextInputTime() {
  // Masked to 31 bits so the time stays non-negative as an int.
  g_TextEntryState.last_input_time = timeGetTime() & 0x7FFFFFFFu;
  g_TextEntryState.input_time_flag = 1;
  return 0;
}

}  // namespace tervalo
