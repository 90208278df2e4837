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

// A width x height rectangle stretched from source rows with each source pixel shown twice, except a row's first,
// shown `first` times (1 or 2): d[0..first) = s[0], then pairs of s[1], s[2] ... Reads only the source pixels it
// shows. The rows step by the vertical 16.16 error term: after each destination row error_y drops by 65536 and,
// while it is not positive, gains scale_y and moves the source src_pitch bytes on (negative when mirrored). A
// row showing the same source row as the one above is copied from it. Source and destination must not overlap.
void DoubleRect16(uint8_t* dst, int dst_pitch, const uint8_t* src, int src_pitch, int width, int height, int first,
                  int64_t error_y, int64_t scale_y);
void DoubleRect32(uint8_t* dst, int dst_pitch, const uint8_t* src, int src_pitch, int width, int height, int first,
                  int64_t error_y, int64_t scale_y);

}  // namespace tervalo
