// copy_rows.h -- the plain copies sprites use most, over whole rows: the colour-key copy and the doubling stretch.
#pragma once

#include <cstdint>

namespace tervalo {

// Copies a width x height rectangle, leaving the destination where the source pixel equals key. Source and
// destination must not overlap.
void CopyRectKeyed16(uint8_t* dst, int dst_pitch, const uint8_t* src, int src_pitch, int width, int height,
                     uint16_t key);
void CopyRectKeyed32(uint8_t* dst, int dst_pitch, const uint8_t* src, int src_pitch, int width, int height,
                     uint32_t key);

// n destination pixels from source pixels each shown twice, except the first, shown `first` times (1 or 2):
// d[0..first) = s[0], then pairs of s[1], s[2] ... Reads only the source pixels it shows.
void DoubleRow16(uint16_t* d, const uint16_t* s, int n, int first);
void DoubleRow32(uint32_t* d, const uint32_t* s, int n, int first);

}  // namespace tervalo
