// pixel_access.h -- little-endian pixel loads and stores of 1 to 4 bytes at any alignment.
#pragma once

#include <cstdint>
#include <cstring>

namespace tervalo {

inline uint32_t LoadPixel16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
inline uint32_t LoadPixel24(const uint8_t* p) { return p[0] | p[1] << 8 | static_cast<uint32_t>(p[2]) << 16; }
inline uint32_t LoadPixel32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void StorePixel16(uint8_t* p, uint32_t v) {
  uint16_t w = static_cast<uint16_t>(v);
  std::memcpy(p, &w, 2);
}
inline void StorePixel24(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
}
inline void StorePixel32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// A pixel of 1 to 4 bytes as an integer (other sizes read as 0).
inline uint32_t LoadPixel(const uint8_t* p, int bytes) {
  switch (bytes) {
    case 1: return p[0];
    case 2: return LoadPixel16(p);
    case 3: return LoadPixel24(p);
    case 4: return LoadPixel32(p);
    default: return 0;
  }
}
inline void StorePixel(uint8_t* p, int bytes, uint32_t v) {
  switch (bytes) {
    case 1: p[0] = static_cast<uint8_t>(v); break;
    case 2: StorePixel16(p, v); break;
    case 3: StorePixel24(p, v); break;
    case 4: StorePixel32(p, v); break;
    default: break;
  }
}

// A palette entry {blue, green, red, fourth} read as the word 0x??RRGGBB.
inline uint32_t LoadPaletteWord(const void* palette, int index) {
  return LoadPixel32(static_cast<const uint8_t*>(palette) + index * 4);
}

}  // namespace tervalo
