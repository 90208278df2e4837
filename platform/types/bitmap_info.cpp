// bitmap_info.cpp -- making bitmap headers and reading the channel masks their colour table carries.
#include "platform/types/bitmap_info.h"

#include <cstring>

namespace tervalo::platform {

BITMAPINFO MakeBitmapInfo(int width, int height, int bit_count, uint32_t compression) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = static_cast<uint16_t>(bit_count);
  info.bmiHeader.biCompression = compression;
  return info;
}

BITMAPINFO MakeBitfieldsInfo(int width, int height, int bit_count, uint32_t red, uint32_t green, uint32_t blue) {
  BITMAPINFO info = MakeBitmapInfo(width, height, bit_count, BI_BITFIELDS);
  const uint32_t masks[3] = {red, green, blue};
  // The table's bytes are the masks' bytes, little-endian on this machine as in a file.
  std::memcpy(info.bmiColors, masks, sizeof masks);
  return info;
}

uint32_t BitfieldMask(const BITMAPINFO& info, int channel) {
  if (channel < 0 || channel > 2) return 0;
  uint32_t mask = 0;
  std::memcpy(&mask, &info.bmiColors[channel], sizeof mask);
  return mask;
}

}  // namespace tervalo::platform
