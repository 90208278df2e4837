// kra_unpack.cpp -- decodes the LZ77 code stream of a packed KRA block, checking every read and write.
#include "engine/file/kra_archive.h"

#include <cstring>

namespace tervalo {

int64_t UnpackKraBlock(const uint8_t* block, int64_t block_bytes, uint8_t* output, int64_t output_size) {
  if (block == nullptr || block_bytes < KRA_PACKED_HEAD_SIZE) return -1;
  const int64_t unpacked = LoadU32(block);
  const int64_t packed = LoadU32(block + 4);
  if (packed < KRA_PACKED_HEAD_SIZE || packed > block_bytes) return -1;
  if (output == nullptr) return unpacked;
  if (unpacked != output_size) return -1;

  const uint8_t escape = block[8];
  const uint8_t* in = block + KRA_PACKED_HEAD_SIZE;
  const uint8_t* const in_end = block + packed;
  int64_t out = 0;
  while (in < in_end) {
    const uint8_t c = *in++;
    if (c != escape) {
      if (out >= unpacked) return -1;
      output[out++] = c;
      continue;
    }
    if (in >= in_end) return -1;
    const uint8_t code = *in++;
    if (code == escape) {
      if (out >= unpacked) return -1;
      output[out++] = escape;
      continue;
    }
    // Code values skip the escape value.
    const unsigned k = code > escape ? code - 1u : code;
    int64_t length = k >> 3;
    if ((k & 4) != 0) {
      if (in >= in_end) return -1;
      length |= int64_t{*in++} << 5;
    }
    const unsigned selector = k & 3;
    if (selector == 3) return -1;  // never written
    const unsigned distance_bytes = selector + 1;
    if (in_end - in < static_cast<int64_t>(distance_bytes)) return -1;
    int64_t distance = 0;
    for (unsigned i = 0; i < distance_bytes; ++i) distance |= int64_t{in[i]} << (8 * i);
    in += distance_bytes;
    length += 4;
    distance += 1;
    if (distance > out || length > unpacked - out) return -1;
    // Copies in doubling chunks so an overlapping reference repeats the bytes just written.
    uint8_t* dst = output + out;
    int64_t done = distance < length ? distance : length;
    std::memcpy(dst, dst - distance, static_cast<size_t>(done));
    while (done < length) {
      // dst[0, done) holds whole periods, so it is also what follows them.
      const int64_t n = done < length - done ? done : length - done;
      std::memcpy(dst + done, dst, static_cast<size_t>(n));
      done += n;
    }
    out += length;
  }
  return out == unpacked ? unpacked : -1;
}

}  // namespace tervalo
