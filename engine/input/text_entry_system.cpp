// text_entry_system.cpp -- text entry's start, its handles (made, found, deleted), selections and input flags.
#include <algorithm>
#include <cstring>

#include "engine/core/log.h"
#include "engine/core/tracked_memory.h"
#include "engine/input/input_state.h"
#include "engine/input/text_entry.h"

namespace tervalo {

// Shared state behind every text entry function. StartTextEntrySystem zeroes it, and the handle
// functions below read and update it.
TextEntryState g_TextEntryState;

// Each of the TEXT_ENTRY_COLOR_COUNT RGB triples is packed by the caller's packer into
// state.colors, in table order. The function always returns 0.
int StartTextEntrySystem(ScreenColorPacker pack_color) {
  WriteLogText("文字コードバッファの初期化を行います... ");
  TextEntryState& state = g_TextEntryState;
  // Wiping the whole state means any field not set below starts at zero, including candidate_list
  // and the entry table.
  std::memset(&state, 0, sizeof state);
  static const int kColors[TEXT_ENTRY_COLOR_COUNT][3] = {
      {255, 255, 255}, {255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {255, 255, 255},
      {255, 0, 0},     {255, 255, 20},  {0, 0, 0},     {0, 0, 0},     {0, 0, 0},
      {255, 255, 0},   {0, 0, 0},       {255, 255, 255}, {0, 0, 0},   {128, 128, 128}};
  for (int i = 0; i < TEXT_ENTRY_COLOR_COUNT; ++i)
    state.colors[i] = pack_color(kColors[i][0], kColors[i][1], kColors[i][2]);
  // -1 means no handle. MakeTextEntryHandle, DeleteTextEntryHandle and DeleteAllTextEntryHandles
  // keep to the same convention.
  state.active_handle = -1;
  state.second_handle = -1;
  state.last_input_time = 0;
  state.value_500 = 500;
  state.input_time_flag = 1;
  WriteLogText("完了しました\n");
  return 0;
}

TextEntryRecord* GetTextEntryRecord(int handle) { return LookupHandle(g_TextEntryState.entries, handle); }

// Returns -1 for a length outside 1..65535, for a full table, or when allocation fails. None of
// these cases touches the table. On success the new handle becomes the active one.
int MakeTextEntryHandle(int max_length, int flags) {
  TextEntryState& state = g_TextEntryState;
  if (max_length < 1 || max_length > 65535) return -1;
  int slot = FirstFreeSlot(state.entries);
  if (slot < 0) return -1;
  // One extra byte holds the terminating zero when the text is full. For example, max_length 10
  // allocates 11 zeroed bytes.
  auto* text = static_cast<char*>(AllocTrackedMemoryZeroed(max_length + 1, __FILE__, __LINE__));
  if (text == nullptr) return -1;
  TextEntryRecord* record = &state.entry_storage[slot];
  *record = TextEntryRecord{};
  record->check = TakeHandleCheck(state.entries);
  record->max_length = max_length;
  // -1 on both ends means no selection, which is the case DeleteTextEntrySelection returns early
  // on.
  record->selection_anchor = record->selection_end = -1;
  record->text = text;
  record->escape_cancels = (flags & TEXT_ENTRY_FLAG_ESCAPE_CANCELS) != 0 ? 1 : 0;
  record->single_byte_only = (flags & TEXT_ENTRY_FLAG_SINGLE_BYTE) != 0 ? 1 : 0;
  record->digits_only = (flags & TEXT_ENTRY_FLAG_DIGITS) != 0 ? 1 : 0;
  PlaceHandleRecord(state.entries, slot, record);
  state.active_handle = HandleOfSlot(state.entries, slot);
  return state.active_handle;
}

namespace {

// Takes the same arguments as the ForEachHandleRecord callback, so DeleteAllTextEntryHandles can
// pass it straight in.
void DropRecord(int handle, TextEntryRecord* record) {
  FreeTrackedMemory(record->text);
  *record = TextEntryRecord{};
  RemoveHandleRecord(g_TextEntryState.entries, HandleIndexOf(handle));
}

}  // namespace

// Returns -1 for an unknown handle. Removing the last live entry also turns the IME off.
int DeleteTextEntryHandle(int handle) {
  TextEntryRecord* record = GetTextEntryRecord(handle);
  if (record == nullptr) return -1;
  DropRecord(handle, record);
  if (g_TextEntryState.active_handle == handle) g_TextEntryState.active_handle = -1;
  if (g_TextEntryState.entries.live_count == 0) SetImeEnabled(0);
  return 0;
}

int DeleteAllTextEntryHandles() {
  ForEachHandleRecord(g_TextEntryState.entries, DropRecord);
  // The shared buffer is the candidate list, the one block the state itself owns.
  FreeTrackedMemory(g_TextEntryState.candidate_list);
  g_TextEntryState.candidate_list = nullptr;
  g_TextEntryState.candidate_size = 0;
  g_TextEntryState.active_handle = -1;
  return 0;
}

// Orders the two ends, clamps them into 0..length, then shifts the tail and its terminating zero
// down over the gap. For example, with "abcdef", anchor 4 and end 1: low is 1, high is 4, and 3
// bytes ("ef" plus the zero) move to index 1. The result is "aef" with length 3 and the cursor at
// 1.
int DeleteTextEntrySelection(TextEntryRecord* record) {
  if (record->selection_anchor < 0 || record->selection_end < 0) return 0;
  int low = std::min(record->selection_anchor, record->selection_end);
  int high = std::max(record->selection_anchor, record->selection_end);
  low = std::clamp(low, 0, record->length);
  high = std::clamp(high, low, record->length);
  std::memmove(record->text + low, record->text + high, static_cast<size_t>(record->length - high + 1));
  record->length -= high - low;
  record->cursor = low;
  record->selection_anchor = record->selection_end = -1;
  // Keeps the display start from pointing past the shortened text.
  if (record->display_start > record->length) record->display_start = record->length;
  return 0;
}

// Each flag function stores its value through the comma operator and returns 0.
int SetInputFlagA() { return g_InputState.input_flag_a = 1, 0; }
int ClearInputFlagA() { return g_InputState.input_flag_a = 0, 0; }
int SetInputFlagB() { return g_InputState.input_flag_b = 1, 0; }
int ClearInputFlagB() { return g_InputState.input_flag_b = 0, 0; }

}  // namespace tervalo
