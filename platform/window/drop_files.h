// drop_files.h -- the names of files dropped onto a window, carried by WM_DROPFILES, in the engine's character set.
#pragma once

#include <cstdint>

namespace tervalo::platform {

struct DropList;
using HDROP = DropList*;

// Makes the list a WM_DROPFILES carries in its wParam (names already in the engine's character set).
HDROP MakeDropList(const char* const* names, int count);
// index 0xFFFFFFFF: the count; null buffer: a name's length; else copies the name cut to the buffer's size
// and returns the bytes copied.
unsigned DragQueryFileA(HDROP drop, unsigned index, char* buffer, unsigned buffer_size);
void DragFinish(HDROP drop);

}  // namespace tervalo::platform
