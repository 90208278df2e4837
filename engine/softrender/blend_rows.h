// blend_rows.h -- whole rows of the two 32-bit blends that dominate sprite drawing, eight pixels at a time.
#pragma once

#include <cstdint>

namespace tervalo {

// d = d + (s - d) * p / 256 per colour byte, rounded down as the weighted sum (s * p + d * (256 - p)) >> 8;
// d's fourth byte is kept.
void BlendRowConstant32(uint32_t* d, const uint32_t* s, int n, uint8_t p);

// The same with each source pixel's own alpha a (its fourth byte) as p, except that a = 0 leaves d as it is
// and a = 255 copies the whole source word.
void BlendRowPerPixel32(uint32_t* d, const uint32_t* s, int n);

// The add at full strength: d = PackedAdd32(d, s's colour bytes). The keyed form leaves d where s equals key.
// d and s must not overlap.
void AddRowFull32(uint32_t* d, const uint32_t* s, int n);
void AddRowFullKeyed32(uint32_t* d, const uint32_t* s, int n, uint32_t key);

}  // namespace tervalo
