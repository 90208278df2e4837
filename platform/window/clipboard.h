// clipboard.h -- the clipboard's text in the engine's character set (UTF-8 on the Linux side).
#pragma once

namespace tervalo::platform {

// Copies the clipboard's text, terminated and cut to the buffer's size, and returns the size the whole text
// needs with its terminator; a null buffer only asks that size. -1 when the clipboard holds no text.
int GetClipboardTextA(char* buffer, int buffer_size);
// 1 when the text was placed.
int SetClipboardTextA(const char* text);

}  // namespace tervalo::platform
