// display_modes.h -- the desktop's display modes of 16 bits or more, listed once and asked about.
#pragma once

namespace tervalo {

struct DisplayModeEntry {
  int width;
  int height;
  int color_bits;
  int refresh_rate;
};

void BuildDisplayModeList(int* count, DisplayModeEntry** list);
int CountDisplayModes();
DisplayModeEntry* GetDisplayModeEntry(DisplayModeEntry* out, int index);
int IsDisplayModeAvailable(int width, int height, int color_bits);
void FreeDisplayModeList();

}  // namespace tervalo
