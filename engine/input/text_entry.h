// text_entry.h -- the character queue the window fills, IME bookkeeping, and text-entry line editors.
#pragma once

#include <cstdint>

#include "engine/core/handle_table.h"
#include "platform/window/window.h"

namespace tervalo {

inline constexpr int INPUT_CHAR_QUEUE_POSITIONS = 1025;  // at most 1024 bytes wait
inline constexpr int IME_TEXT_SIZE = 1024;
inline constexpr int TEXT_ENTRY_SLOTS = 256;
inline constexpr int TEXT_ENTRY_COLOR_COUNT = 15;

enum EditCode : uint8_t {
  EDIT_CODE_COPY = 3, EDIT_CODE_BACKSPACE = 8, EDIT_CODE_TAB = 9, EDIT_CODE_ENTER = 13, EDIT_CODE_DELETE = 16,
  EDIT_CODE_PAGE_DOWN = 21, EDIT_CODE_PASTE = 22, EDIT_CODE_PAGE_UP = 23, EDIT_CODE_CUT = 24, EDIT_CODE_END = 25,
  EDIT_CODE_HOME = 26, EDIT_CODE_ESCAPE = 27, EDIT_CODE_RIGHT = 28, EDIT_CODE_LEFT = 29, EDIT_CODE_UP = 30,
  EDIT_CODE_DOWN = 31,
};

struct EditKeyPair {
  int virtual_key;
  uint8_t code;
};
extern const EditKeyPair EditKeyTable[];  // ended by a 0 key

struct TextEntryRecord {
  int check;
  int finished;
  int cancelled;
  int length;
  int max_length;
  int selection_anchor;  // -1: nothing selected
  int selection_end;
  int display_start;
  int cursor;
  char* text;  // max_length + 1 bytes, NUL-terminated
  int escape_cancels;
  int single_byte_only;
  int digits_only;
};

struct InputCharQueue {
  uint8_t bytes[INPUT_CHAR_QUEUE_POSITIONS];
  int read;
  int write;
};

struct TextEntryState {
  InputCharQueue queue;
  int composition_active;
  int composition_cursor;  // in characters
  char composition[IME_TEXT_SIZE];
  char saved_composition[IME_TEXT_SIZE];
  uint8_t clauses[IME_TEXT_SIZE];
  int clause_count;
  void* candidate_list;
  int candidate_size;
  int ime_enabled;
  int ime_open;
  int resync_step;  // 0 idle; 1: the window was activated with the IME enabled and open
  int stop_at_max_length;
  int composition_byte_limit;
  int ime_message_flag;
  uint32_t colors[TEXT_ENTRY_COLOR_COUNT];
  uint32_t last_input_time;
  int input_time_flag;
  int value_500;
  int active_handle;
  int second_handle;
  HandleTable<TextEntryRecord, HANDLE_KIND_TEXT_ENTRY, TEXT_ENTRY_SLOTS> entries;
  TextEntryRecord entry_storage[TEXT_ENTRY_SLOTS];  // a live slot points at its own: no tracked block per entry
  int in_open_status_step;
};

extern TextEntryState g_TextEntryState;

int PushInputChar(uint8_t byte);
int PopInputChar(uint8_t out[2], int consume);
int IsEditCode(uint8_t byte);
// The edit code the window queues for a key, or -1.
int EditCodeOfVirtualKey(int virtual_key);
int CountCharsWithinBytes(const char* text, int byte_count);
int StampTextInputTime();
int SetImeEnabled(int flag);
int IsImeEnabled();
// The window became active: an enabled and open IME is brought back in step at the next text-entry frame.
void NoteWindowActivatedForTextEntry();
platform::LRESULT HandleImeMessage(platform::HWND window, platform::UINT message, platform::WPARAM wParam,
                                   platform::LPARAM lParam);
// Colours are packed for the screen by graphics, which stands above input: the start-up hands its packer down.
using ScreenColorPacker = uint32_t (*)(int red, int green, int blue);
int StartTextEntrySystem(ScreenColorPacker pack_color);
int DeleteAllTextEntryHandles();
int DeleteTextEntryHandle(int handle);
int DeleteTextEntrySelection(TextEntryRecord* record);
int ProcessTextEntryFrame();
int SetInputFlagA();
int ClearInputFlagA();
int SetInputFlagB();
int ClearInputFlagB();
// Pushes bytes in order and stops before one that does not fit; a double-byte character goes whole or not
// at all. Returns the bytes pushed.
int PushInputText(const char* text, int size);

// The creator of our own, so the editor can be reached: a handle with its maximum length in bytes and
// TEXT_ENTRY_FLAG_* bits; it becomes the active handle. -1 when the table is full or the length is not 1..65535.
inline constexpr int TEXT_ENTRY_FLAG_ESCAPE_CANCELS = 1, TEXT_ENTRY_FLAG_SINGLE_BYTE = 2, TEXT_ENTRY_FLAG_DIGITS = 4;
int MakeTextEntryHandle(int max_length, int flags);
// The record behind a valid handle, or null.
TextEntryRecord* GetTextEntryRecord(int handle);

}  // namespace tervalo
