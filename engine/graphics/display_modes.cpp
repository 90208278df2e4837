// display_modes.cpp -- the display-mode list, kept from the first question until the device is released.
#include "engine/graphics/display_modes.h"

#include <cstdlib>

#include "platform/window/display.h"

namespace tervalo {

namespace {

// The list, asked for once and kept.
struct DisplayModeList {
  DisplayModeEntry* modes;
  int count;
  // Set once a build has run, even one that found no modes, so EnsureList does not ask again; only
  // FreeDisplayModeList clears it and lets the next question rebuild.
  bool built;
};

DisplayModeList g_DisplayModes = {};

void EnsureList() {
  if (!g_DisplayModes.built) BuildDisplayModeList(nullptr, nullptr);
}

}  // namespace

void FreeDisplayModeList() {
  std::free(g_DisplayModes.modes);
  g_DisplayModes.modes = nullptr;
  g_DisplayModes.count = 0;
  g_DisplayModes.built = false;
}

void BuildDisplayModeList(int* count, DisplayModeEntry** list) {
  // Any earlier list is freed first, which also resets count to 0; the fill loop below counts up
  // from that zero.
  FreeDisplayModeList();
  platform::DEVMODEA mode{};
  int n = 0;
  // The first pass only counts modes of 16 bits or more, to size one allocation for them.
  for (int i = 0; platform::EnumDisplaySettingsA(i, &mode) != 0; ++i) {
    if (mode.bits >= 16) ++n;
  }
  // Marked built before allocating: when no mode qualifies or malloc fails, modes stays null and
  // count stays 0, and no later question retries.
  g_DisplayModes.built = true;
  DisplayModeList& list_state = g_DisplayModes;
  if (n > 0) {
    list_state.modes = static_cast<DisplayModeEntry*>(std::malloc(sizeof(DisplayModeEntry) * static_cast<size_t>(n)));
  }
  if (g_DisplayModes.modes != nullptr) {
    // The modes may change between the two passes: never store more than were counted.
    for (int i = 0; g_DisplayModes.count < n && platform::EnumDisplaySettingsA(i, &mode) != 0; ++i) {
      if (mode.bits < 16) continue;
      list_state.modes[list_state.count++] = DisplayModeEntry{mode.width, mode.height, mode.bits, mode.refresh_rate};
    }
  }
  if (count != nullptr) *count = g_DisplayModes.count;
  if (list != nullptr) *list = g_DisplayModes.modes;
}

int CountDisplayModes() {
  EnsureList();
  return g_DisplayModes.count;
}

DisplayModeEntry* GetDisplayModeEntry(DisplayModeEntry* out, int index) {
  EnsureList();
  // An index outside 0..count-1 gives an entry of all -1 rather than an error; out must point to
  // storage.
  if (index < 0 || index >= g_DisplayModes.count) {
    *out = DisplayModeEntry{-1, -1, -1, -1};
  } else {
    *out = g_DisplayModes.modes[index];
  }
  return out;
}

int IsDisplayModeAvailable(int width, int height, int color_bits) {
  EnsureList();
  for (int i = 0; i < g_DisplayModes.count; ++i) {
    const DisplayModeEntry& m = g_DisplayModes.modes[i];
    // Refresh rate is not compared, so a mode listed at several rates matches on the first.
    if (m.width == width && m.height == height && m.color_bits == color_bits) return 1;
  }
  return 0;
}

}  // namespace tervalo
