// full_path.cpp -- builds absolute paths from a base directory, keeping or folding case.
#include "engine/file/full_path.h"

#include <cstring>

#include "engine/core/text.h"
#include "engine/file/file_table.h"

namespace tervalo {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Output under construction: components are appended as '/' + name and removed by "..".
struct PathBuilder {
  char* out;
  int size;
  int length;
  bool overflow;
};

void AppendComponent(PathBuilder* b, const char* text, int length, int upper_case) {
  if (b->length + 1 + length + 1 > b->size) {
    b->overflow = true;
    return;
  }
  b->out[b->length++] = '/';
  for (int i = 0; i < length; ++i) {
    char c = text[i];
    if (IsLeadByte(text + i, g_CharSetIndex) != 0 && i + 1 < length) {
      b->out[b->length++] = c;
      b->out[b->length++] = text[++i];
      continue;
    }
    if (upper_case != 0 && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    b->out[b->length++] = c;
  }
  b->out[b->length] = '\0';
}

// Our own output only ever holds '/' between components, so the last '/' ends the one before.
void RemoveComponent(PathBuilder* b) {
  int i = b->length;
  while (i > 0 && b->out[i - 1] != '/') --i;
  b->length = i > 0 ? i - 1 : 0;
  b->out[b->length] = '\0';
}

// Adds the components of text; keep_last: a last component with no separator after it is kept
// even when it is "." or "..".
void AddComponents(PathBuilder* b, const char* text, int upper_case) {
  const char* p = text;
  while (*p != '\0' && !b->overflow) {
    const char* start = p;
    while (*p != '\0' && !IsSeparator(*p)) p += (IsLeadByte(p, g_CharSetIndex) != 0 && p[1] != '\0') ? 2 : 1;
    const int length = static_cast<int>(p - start);
    const bool last = *p == '\0';
    if (!last) ++p;
    if (length == 0) continue;
    if (!last && length == 1 && start[0] == '.') continue;
    if (!last && length == 2 && start[0] == '.' && start[1] == '.') {
      RemoveComponent(b);
      continue;
    }
    AppendComponent(b, start, length, upper_case);
  }
}

}  // namespace

int BuildFullPath(const char* path, const char* base, int upper_case, char* output, int output_size) {
  char current[FULL_PATH_SIZE];
  if (base == nullptr) {
    current[0] = '\0';
    g_FileFunctionTable.GetDirProc(current);
    base = current;
  }
  PathBuilder b{output, output_size, 0, false};
  output[0] = '\0';
  // An absolute path starts at the root; anything else continues the base.
  if (path == nullptr || !IsSeparator(path[0])) AddComponents(&b, base, upper_case);
  if (path != nullptr) AddComponents(&b, path, upper_case);
  if (b.overflow || output_size < 2) {
    output[0] = '\0';
    return -1;
  }
  if (b.length == 0) std::strcpy(output, "/");
  return 0;
}

int MakeFullPath(const char* path, char* output, const char* base) {
  return BuildFullPath(path, base, 0, output, FULL_PATH_SIZE);
}

int MakeUpperFullPath(char* output, const char* path) { return BuildFullPath(path, nullptr, 1, output, 256); }

}  // namespace tervalo
