// text_entry_edit.cpp -- the per-frame step: IME re-sync, then queued characters applied to the active editor.
#include <algorithm>
#include <cstring>

#include "engine/core/system_state.h"
#include "engine/core/text.h"
#include "engine/core/tracked_memory.h"
#include "engine/core/window_helpers.h"
#include "engine/input/input.h"
#include "engine/input/text_entry.h"
#include "platform/ime/ime.h"

namespace tervalo {

using namespace platform;

namespace {

bool Shift() { return IsKeyDown(KEY_CODE_LSHIFT) != 0 || IsKeyDown(KEY_CODE_RSHIFT) != 0; }
// A selection exists only while both ends are set. MoveCursor without shift sets both back to -1.
bool HasSelection(const TextEntryRecord* r) { return r->selection_anchor >= 0 && r->selection_end >= 0; }

// Bytes of the character that ends at the position (1, or 2 for a double-byte character).
int CharBefore(const TextEntryRecord* r, int position) {
  return position >= 2 && ClassifyCharBytePosition(r->text, position - 1, g_CharSetIndex) == 2 ? 2 : 1;
}
int CharAt(const TextEntryRecord* r, int position) {
  // A lead byte counts as two only when a second byte lies within length. A lone lead byte at the
  // end is stepped over as one byte.
  return position + 1 < r->length && IsLeadByte(r->text + position, g_CharSetIndex) != 0 ? 2 : 1;
}

// count is clamped to the bytes after at, and the +1 moves the terminating NUL too. A cursor past
// the range moves back by count, and one inside it lands on at. Example: length 10, cursor 7,
// remove 2 at 3 gives length 8, cursor 5.
void RemoveBytes(TextEntryRecord* r, int at, int count) {
  count = std::min(count, r->length - at);
  if (at < 0 || count <= 0) return;
  std::memmove(r->text + at, r->text + at + count, static_cast<size_t>(r->length - at - count + 1));
  r->length -= count;
  if (r->cursor > at) r->cursor = std::max(at, r->cursor - count);
  if (r->display_start > r->length) r->display_start = r->length;
}

// Anchor and end may come in either order. The selected bytes go to the clipboard through a
// NUL-terminated tracked copy, which is freed after.
void CopySelection(const TextEntryRecord* r) {
  int low = std::min(r->selection_anchor, r->selection_end), high = std::max(r->selection_anchor, r->selection_end);
  auto* copy = static_cast<char*>(AllocTrackedMemory(high - low + 1, __FILE__, __LINE__));
  if (copy == nullptr) return;
  std::memcpy(copy, r->text + low, static_cast<size_t>(high - low));
  copy[high - low] = '\0';
  WriteClipboardText(copy);
  FreeTrackedMemory(copy);
}

// A first call with no buffer asks for the size. The text is pushed into the character queue
// rather than inserted directly. It then comes out of the same ProcessTextEntryFrame loop as typed
// characters, with the same filters.
void Paste() {
  int size = ReadClipboardText(nullptr, 0);
  if (size <= 0) return;
  auto* text = static_cast<char*>(AllocTrackedMemory(size, __FILE__, __LINE__));
  if (text == nullptr) return;
  if (ReadClipboardText(text, size) == 0) PushInputText(text, static_cast<int>(strnlen(text, static_cast<size_t>(size))));
  FreeTrackedMemory(text);
}

// Moves the cursor; with shift the selection runs from its anchor (or the old cursor) to the new place.
void MoveCursor(TextEntryRecord* r, int to) {
  if (Shift()) {
    if (!HasSelection(r)) r->selection_anchor = r->cursor;
    r->selection_end = to;
  } else {
    r->selection_anchor = r->selection_end = -1;
  }
  r->cursor = to;
}

// Rejects code 1 and page up/down. In digits-only mode it takes one-byte digits, a minus only at
// cursor 0, and a point only while none is in the text. Example: "12" with the cursor at 2 refuses
// '-' and takes '.', after which a second '.' is refused.
bool Accepts(const TextEntryRecord* r, const uint8_t* ch, int bytes) {
  // Control codes with no action of their own are not text.
  if (bytes == 1 && (ch[0] == 1 || ch[0] == EDIT_CODE_PAGE_DOWN || ch[0] == EDIT_CODE_PAGE_UP)) return false;
  if (r->digits_only != 0) {
    if (bytes != 1) return false;
    bool digit = ch[0] >= '0' && ch[0] <= '9';
    bool minus = ch[0] == '-' && r->cursor == 0;
    bool point = ch[0] == '.' && std::memchr(r->text, '.', static_cast<size_t>(r->length)) == nullptr;
    if (!digit && !minus && !point) return false;
  }
  if (r->single_byte_only != 0 && bytes == 2) return false;
  // A character longer than the whole text may be can never fit: dropping characters would not end.
  return bytes <= r->max_length;
}

void InsertCharacter(TextEntryRecord* r, const uint8_t* ch, int bytes) {
  DeleteTextEntrySelection(r);
  if (!Accepts(r, ch, bytes)) return;
  // Makes room by dropping whole characters from the end. The cursor follows if it was at the end
  // or is left past it. Example: max 5, "abcde", cursor 2, typing 'x' drops 'e' and gives "abxcd"
  // with cursor 3.
  while (r->length + bytes > r->max_length) {
    bool at_end = r->cursor == r->length;
    int last = CharBefore(r, r->length);
    r->length -= last;
    r->text[r->length] = '\0';
    if (at_end || r->cursor > r->length) r->cursor = r->length;
  }
  // Shifts the tail, including its NUL, right to open the gap at the cursor.
  std::memmove(r->text + r->cursor + bytes, r->text + r->cursor, static_cast<size_t>(r->length - r->cursor + 1));
  std::memcpy(r->text + r->cursor, ch, static_cast<size_t>(bytes));
  r->length += bytes;
  r->cursor += bytes;
}

void Apply(TextEntryRecord* r, const uint8_t* ch, int bytes) {
  // Only a one-byte character can be an edit code. A two-byte character becomes code 0, which no
  // case takes, and is inserted by default.
  uint8_t code = bytes == 1 ? ch[0] : 0;
  switch (code) {
    case EDIT_CODE_COPY:
      if (HasSelection(r)) CopySelection(r);
      break;
    case EDIT_CODE_BACKSPACE:
      if (HasSelection(r)) {
        DeleteTextEntrySelection(r);
      } else if (r->cursor > 0) {
        int n = CharBefore(r, r->cursor);
        RemoveBytes(r, r->cursor - n, n);
      }
      break;
    // Tab, up and down do nothing in this one-line editor.
    case EDIT_CODE_TAB: case EDIT_CODE_UP: case EDIT_CODE_DOWN:
      break;
    case EDIT_CODE_ENTER:
      r->finished = 1;
      break;
    case EDIT_CODE_DELETE:
      if (!HasSelection(r)) {
        if (r->cursor < r->length) RemoveBytes(r, r->cursor, CharAt(r, r->cursor));
      } else {
        // With shift, Delete copies the selection before deleting it.
        if (Shift()) CopySelection(r);
        DeleteTextEntrySelection(r);
      }
      break;
    case EDIT_CODE_CUT:
      if (HasSelection(r)) {
        CopySelection(r);
        DeleteTextEntrySelection(r);
      }
      break;
    case EDIT_CODE_PASTE:
      Paste();
      break;
    case EDIT_CODE_END:
      MoveCursor(r, r->length);
      break;
    case EDIT_CODE_HOME:
      MoveCursor(r, 0);
      break;
    case EDIT_CODE_ESCAPE:
      // Both flags are set, so a caller sees the editor finished and can tell that it was
      // cancelled.
      if (r->escape_cancels != 0) r->cancelled = r->finished = 1;
      break;
    case EDIT_CODE_RIGHT:
      MoveCursor(r, r->cursor < r->length ? r->cursor + CharAt(r, r->cursor) : r->cursor);
      break;
    case EDIT_CODE_LEFT:
      MoveCursor(r, r->cursor > 0 ? r->cursor - CharBefore(r, r->cursor) : 0);
      break;
    default:
      InsertCharacter(r, ch, bytes);
      break;
  }
}

// Runs once after the window becomes active with the IME enabled and open. It saves the
// composition, cancels it, closes and reopens the IME, and sets the saved string back. Clearing
// resync_step keeps it from repeating each frame.
void ResyncIme() {
  TextEntryState& state = g_TextEntryState;
  HWND window = g_SystemState.main_window;
  HIMC context = ImmGetContext(window);
  std::memcpy(state.saved_composition, state.composition, IME_TEXT_SIZE);
  ImmNotifyIME(context, NI_COMPOSITIONSTR, CPS_CANCEL, 0);
  ImmSetOpenStatus(context, 0);
  ImmSetOpenStatus(context, 1);
  ImmSetOpenStatus(context, 1);
  ImmSetCompositionStringA(context, SCS_SETSTR, state.saved_composition,
                           static_cast<uint32_t>(strnlen(state.saved_composition, IME_TEXT_SIZE)), nullptr, 0);
  ImmReleaseContext(window, context);
  state.resync_step = 0;
}

// Keeps the composition within the room the editor has left, or within the byte limit, cut at a character.
void LimitComposition(const TextEntryRecord* r) {
  TextEntryState& state = g_TextEntryState;
  if (state.composition_active == 0) return;
  int limit = IME_TEXT_SIZE - 1;
  if (state.stop_at_max_length != 0) limit = std::min(limit, r->max_length - r->length);
  if (state.composition_byte_limit > 0) limit = std::min(limit, state.composition_byte_limit);
  int length = static_cast<int>(strnlen(state.composition, IME_TEXT_SIZE));
  if (length <= limit) return;
  int cut = 0;
  while (cut < limit) {
    int n = IsLeadByte(state.composition + cut, g_CharSetIndex) != 0 ? 2 : 1;
    if (cut + n > limit) break;
    cut += n;
  }
  HWND window = g_SystemState.main_window;
  HIMC context = ImmGetContext(window);
  ImmNotifyIME(context, NI_COMPOSITIONSTR, CPS_CANCEL, 0);
  ImmSetCompositionStringA(context, SCS_SETSTR, state.composition, static_cast<uint32_t>(cut), nullptr, 0);
  ImmReleaseContext(window, context);
  state.composition[cut] = '\0';
}

}  // namespace

// The IME re-sync runs first, even when no editor is active. An unknown active handle gives -1. A
// finished editor leaves the queue untouched, so characters wait for the next editor. The loop
// pops one 1- or 2-byte character at a time and stops as soon as Enter or Escape finishes the
// editor, leaving the rest queued.
int ProcessTextEntryFrame() {
  TextEntryState& state = g_TextEntryState;
  if (state.resync_step != 0) ResyncIme();
  if (state.active_handle == -1) return 0;
  TextEntryRecord* record = GetTextEntryRecord(state.active_handle);
  if (record == nullptr) return -1;
  if (record->finished != 0) return 0;
  // The composition is trimmed before queued characters change the room left.
  if (state.stop_at_max_length != 0 || state.composition_byte_limit > 0) LimitComposition(record);
  uint8_t ch[2];
  for (int bytes; record->finished == 0 && (bytes = PopInputChar(ch, 1)) != 0;) {
    StampTextInputTime();
    Apply(record, ch, bytes);
  }
  return 0;
}

}  // namespace tervalo
