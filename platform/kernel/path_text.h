// path_text.h -- converts engine path bytes (CP932, '/' or '\') to and from the system's UTF-8 paths.
#pragma once

#include <string>

namespace tervalo::platform {

// CP932 to UTF-8 (bytes that are not CP932 pass unchanged), every backslash becoming a slash.
bool EngineToSystemPath(const char* engine_path, std::string* system_path);

// UTF-8 to CP932 (a name with no CP932 form passes unchanged).
bool SystemToEngineText(const char* system_text, std::string* engine_text);

// Case-insensitive comparison of a to z only; other bytes compare exactly (safe on UTF-8).
bool EqualNoCaseAscii(const char* a, const char* b);

}  // namespace tervalo::platform
