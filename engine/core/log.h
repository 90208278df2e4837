// log.h -- writing the text log "Log.txt" in the start directory: time stamps, indentation, CR LF line ends.
#pragma once

#include <cstdarg>

namespace tervalo {

int WriteLogText(const char* text);
int WriteLogFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
int IncreaseLogIndent();
int DecreaseLogIndent();

// Bounded: the destination always holds 1024 bytes; longer results are truncated.
inline constexpr int FORMAT_BUFFER_SIZE = 1024;
int FormatString(char* buffer, const char* format, ...) __attribute__((format(printf, 2, 3)));
int FormatStringV(char* buffer, const char* format, va_list args);

}  // namespace tervalo
