// text_encoding.h -- converts between the engine's character set (CP932) and the UTF-8 that Linux calls take.
#pragma once

#include <string>

namespace tervalo::platform {

// Engine text to UTF-8, for paths and names handed to Linux. Bytes that are not valid CP932 are
// passed through unchanged, so a name that came from disk that way still reaches the same file.
std::string EngineTextToUtf8(const char* text);

// UTF-8 from Linux (directory names, listings) to engine text; invalid UTF-8 is passed through.
std::string Utf8ToEngineText(const char* utf8);

}  // namespace tervalo::platform
