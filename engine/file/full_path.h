// full_path.h -- absolute paths (case kept, or upper-cased as archive lookup keys), the start directory, temp files.
#pragma once

#include "platform/kernel/files.h"

namespace tervalo {

inline constexpr int FULL_PATH_SIZE = 260;

// Joins base (or the current directory) and path into an absolute path with '/' separators:
// "." is dropped, ".." removes a component (never above the root), a last component is kept as
// it stands. Output holds 260 bytes; a result that does not fit leaves it empty and gives -1.
int MakeFullPath(const char* path, char* output, const char* base);

// The same with the current directory and a to z upper-cased, into 256 bytes: the lookup key of
// path resolution, never a name on disk.
int MakeUpperFullPath(char* output, const char* path);

// The general form: output_size bytes, upper-casing on request.
int BuildFullPath(const char* path, const char* base, int upper_case, char* output, int output_size);

// Creates a new empty file for writing in the temporary folder; its path goes to output (260
// bytes) when given. INVALID_HANDLE_VALUE's place is taken by 0 on failure.
platform::KernelFile MakeTempFile(char* output);

// The directory the process started in, at any length a directory can have (PATH_MAX); read at
// start-up, made current again at the end. Empty when it cannot be read.
const char* ReadFullStartDirectory();
const char* GetFullStartDirectory();
int RestoreFullStartDirectory();

}  // namespace tervalo
