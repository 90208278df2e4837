// resources.h -- the program's resources: a table linked into the program (made at build time from files
// in the repository) mapping resource ids to pictures, and the icon lookup over it.
#pragma once

#include <cstdint>

namespace tervalo::platform {

// A picture of the table: ARGB8888 words, rows from the top, clear where alpha is 0.
struct IconImage {
  int width;
  int height;
  const uint32_t* pixels;
};

struct ResourceEntry {
  int id;
  IconImage image;
};

struct ResourceTable {
  const ResourceEntry* entries;
  int count;
};

// The program's table; a program built without a resource list links an empty one.
extern const ResourceTable g_ProgramResources;

using HICON = const IconImage*;
using HINSTANCE = const void*;

// The system's default application icon: the window system's own, so no picture of ours.
inline constexpr int IDI_APPLICATION = 32512;

// The running program; its resources are the linked table.
HINSTANCE GetModuleHandleA(const char* name);
// The picture of the id in the program's table; null for the system's icon or an id not in the table.
HICON LoadIconA(HINSTANCE instance, int id);

}  // namespace tervalo::platform
