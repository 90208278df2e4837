// window_helpers.h -- title, icon, clipboard, cursor, mouse position, clocks, date, click log and dropped files.
#pragma once

#include <cstdint>

#include "engine/core/date_record.h"
#include "engine/core/engine_frame.h"
#include "platform/resource/resources.h"

namespace tervalo {

// The icon of a resource id from the program's table (its low 16 bits); 0 is the system's icon (null).
platform::HICON LoadMainWindowIcon(int resource_id);
// With a null buffer: the size a buffer needs (text and terminator). With a buffer: copies the text, cut to
// buffer_size bytes with its terminator, and returns 0. -1 when the clipboard holds no text.
int ReadClipboardText(char* buffer, int buffer_size);
int WriteClipboardText(const char* text);
// 1 show, 0 hide, -1 decide again from the wanted state.
int SetMouseCursorVisible(int flag);
int ReadMousePosition(int* x, int* y);
uint64_t GetTickMicroseconds(int allow_time_stamp_counter);
int GetLocalDateTime(DateRecord* date);
void RecordMouseClick(int button);
int ClearDroppedFiles();

}  // namespace tervalo
