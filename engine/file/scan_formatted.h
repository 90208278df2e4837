// scan_formatted.h -- scanf-style reading from an open file with the engine's own conversion rules.
#pragma once

#include <cstdarg>

#include "engine/file/file.h"

namespace tervalo {

// The number of values assigned; -1 when the file is at its end and nothing was assigned.
int ScanFileFormatted(FileHandle handle, const char* format, ...);
int ScanFileFormattedV(FileHandle handle, const char* format, va_list args);

// Skips ' ', '\n' and '\r' (not TAB); end_of_file (may be null) becomes 1 when the file ends first.
void SkipFileWhitespace(FileHandle handle, int* end_of_file);

}  // namespace tervalo
