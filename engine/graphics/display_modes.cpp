// display_modes.cpp -- the display-mode list, kept from the first question until the device is released.
#include "engine/graphics/display_modes.h"

#include <cstdlib>

#include "platform/window/display.h"

namespace tervalo {

namespace {

DisplayModeEntry* g_modes = nullptr;
int g_mode_count = 0;
bool g_built = false;

void EnsureList() {
  if (!g_built) BuildDisplayModeList(nullptr, nullptr);
}

}  // namespace

void FreeDisplayModeList() {
  std::free(g_modes);
  g_modes = nullptr;
  g_mode_count = 0;
  g_built = false;
}

void BuildDisplayModeList(int* count, DisplayModeEntry** list) {
  FreeDisplayModeList();
  platform::DEVMODEA mode{};
  int n = 0;
  for (int i = 0; platform::EnumDisplaySettingsA(i, &mode) != 0; ++i) {
    if (mode.bits >= 16) ++n;
  }
  g_built = true;
  if (n > 0) g_modes = static_cast<DisplayModeEntry*>(std::malloc(sizeof(DisplayModeEntry) * static_cast<size_t>(n)));
  if (g_modes != nullptr) {
    // The modes may change between the two passes: never store more than were counted.
    for (int i = 0; g_mode_count < n && platform::EnumDisplaySettingsA(i, &mode) != 0; ++i) {
      if (mode.bits < 16) continue;
      g_modes[g_mode_count++] = DisplayModeEntry{mode.width, mode.height, mode.bits, mode.refresh_rate};
    }
  }
  if (count != nullptr) *count = g_mode_count;
  if (list != nullptr) *list = g_modes;
}

int CountDisplayModes() {
  EnsureList();
  return g_mode_count;
}

DisplayModeEntry* GetDisplayModeEntry(DisplayModeEntry* out, int index) {
  EnsureList();
  if (index < 0 || index >= g_mode_count) {
    *out = DisplayModeEntry{-1, -1, -1, -1};
  } else {
    *out = g_modes[index];
  }
  return out;
}

int IsDisplayModeAvailable(int width, int height, int color_bits) {
  EnsureList();
  for (int i = 0; i < g_mode_count; ++i) {
    const DisplayModeEntry& m = g_modes[i];
    if (m.width == width && m.height == height && m.color_bits == color_bits) return 1;
  }
  return 0;
}

}  // namespace tervalo
