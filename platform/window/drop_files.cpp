// drop_files.cpp -- the list of dropped names that a WM_DROPFILES carries until DragFinish frees it.
#include "platform/window/drop_files.h"

#include <cstring>
#include <string>
#include <vector>

namespace tervalo::platform {

struct DropList {
  std::vector<std::string> names;
};

// A null name is stored as an empty string. The list is allocated here and lives until DragFinish
// deletes it.
HDROP MakeDropList(const char* const* names, int count) {
  auto* drop = new DropList();
  for (int i = 0; i < count; ++i) drop->names.emplace_back(names[i] != nullptr ? names[i] : "");
  return drop;
}

unsigned DragQueryFileA(HDROP drop, unsigned index, char* buffer, unsigned buffer_size) {
  if (drop == nullptr) return 0;
  if (index == 0xFFFFFFFFu) return static_cast<unsigned>(drop->names.size());
  if (index >= drop->names.size()) return 0;
  const std::string& name = drop->names[index];
  if (buffer == nullptr) return static_cast<unsigned>(name.size());
  if (buffer_size == 0) return 0;
  // A name that fits with its terminator is copied whole; otherwise buffer_size - 1 bytes are
  // copied. For example, "abcdef" into a buffer of 4 copies "abc" and returns 3.
  size_t copy = name.size() < buffer_size ? name.size() : buffer_size - 1;
  std::memcpy(buffer, name.data(), copy);
  buffer[copy] = '\0';
  return static_cast<unsigned>(copy);
}

void DragFinish(HDROP drop) { delete drop; }

}  // namespace tervalo::platform
