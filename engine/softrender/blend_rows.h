// blend_rows.h -- the 32-bit blends that dominate sprite drawing over whole rectangles, eight pixels at a time.
#pragma once

#include <cstdint>

namespace tervalo {

// Each works on a width x height rectangle whose rows lie dst_pitch and src_pitch bytes apart, destination pixel d
// from source pixel s.

// d = d + (s - d) * p / 256 per colour byte, rounded down as the weighted sum (s * p + d * (256 - p)) >> 8;
// d's fourth byte is kept.
void BlendRectConstant32(uint8_t* dst, int dst_pitch, const uint8_t* src, int src_pitch, int width, int height,
                         uint8_t p);

// The same with each source pixel's own alpha a (its fourth byte) as p, except that a = 0 leaves d as it is
// and a = 255 copies the whole source word.
void BlendRectPerPixel32(uint8_t* dst, int dst_pitch, const uint8_t* src, int src_pitch, int width, int height);

// The add at full strength: d = PackedAdd32(d, s's colour bytes). The keyed form leaves d where s equals key.
// Source and destination must not overlap.
void AddRectFull32(uint8_t* dst, int dst_pitch, const uint8_t* src, int src_pitch, int width, int height);
void AddRectFullKeyed32(uint8_t* dst, int dst_pitch, const uint8_t* src, int src_pitch, int width, int height,
                        uint32_t key);

}  // namespace tervalo
