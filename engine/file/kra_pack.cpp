// kra_pack.cpp -- the LZ77 packer that writes KRA code streams, greedy over hash chains.
#include <cstring>

#include "engine/file/kra_writer.h"

namespace tervalo {
namespace {

constexpr size_t MIN_MATCH = 4;
constexpr size_t MAX_MATCH = 8195;
constexpr size_t MAX_DISTANCE = 16777216;
constexpr int CHAIN_DEPTH = 48;
constexpr int HASH_BITS = 16;

// Reads exactly MIN_MATCH bytes at p, so callers hash only where 4 bytes remain, and it yields a
// HASH_BITS-bit bucket index.
uint32_t HashAt(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return (v * 2654435761u) >> (32 - HASH_BITS);
}

void PutU32(std::vector<uint8_t>* out, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) (*out)[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Width of the stored distance - 1: distances up to 256 fit in one byte, up to 65536 in two, and
// larger ones in three.
size_t DistanceBytes(size_t distance) { return distance <= 256 ? 1 : distance <= 65536 ? 2 : 3; }

}  // namespace

// Layout: the unpacked size at 0, the total block size at 4, the escape at 8, then codes. A
// literal is written as itself, and the escape byte is written twice. A match is the escape, then
// a code with the low 5 length bits, a long-length flag and the distance width, then an optional
// high-length byte and 1 to 3 distance bytes.
std::vector<uint8_t> PackKraBlock(const uint8_t* data, size_t size) {
  // The escape is the rarest byte, so literals seldom need doubling.
  size_t counts[256] = {};
  for (size_t i = 0; i < size; ++i) ++counts[data[i]];
  uint8_t escape = 0;
  for (int b = 1; b < 256; ++b) {
    if (counts[b] < counts[escape]) escape = static_cast<uint8_t>(b);
  }
  std::vector<uint8_t> out(9, 0);
  out[8] = escape;
  // head keeps the newest position per hash; previous links each position to the older one with
  // the same hash, so chains are walked newest first.
  std::vector<int64_t> head(size_t{1} << HASH_BITS, -1);
  std::vector<int64_t> previous(size, -1);
  auto insert = [&](size_t at) {
    if (at + MIN_MATCH > size) return;
    const uint32_t h = HashAt(data + at);
    previous[at] = head[h];
    head[h] = static_cast<int64_t>(at);
  };

  size_t i = 0;
  while (i < size) {
    size_t best_length = 0;
    size_t best_distance = 0;
    if (i + MIN_MATCH <= size) {
      const size_t limit = size - i < MAX_MATCH ? size - i : MAX_MATCH;
      int64_t candidate = head[HashAt(data + i)];
      for (int depth = 0; candidate >= 0 && depth < CHAIN_DEPTH; ++depth) {
        const size_t distance = i - static_cast<size_t>(candidate);
        // Candidates only get older along a chain, so once one is too far away, every later one is
        // too.
        if (distance > MAX_DISTANCE) break;
        size_t length = 0;
        while (length < limit && data[candidate + length] == data[i + length]) ++length;
        if (length > best_length || (length == best_length && distance < best_distance)) {
          best_length = length;
          best_distance = distance;
        }
        candidate = previous[static_cast<size_t>(candidate)];
      }
    }
    // A match is used only when its code is shorter than the bytes it covers. Length 5 at distance
    // 300 costs 2 + 0 + 2 = 4 < 5 and is used; length 4 at that distance costs 4 and becomes
    // literals.
    const size_t cost = best_length >= MIN_MATCH
                            ? 2 + (best_length - MIN_MATCH >= 32 ? 1 : 0) + DistanceBytes(best_distance)
                            : SIZE_MAX;
    if (best_length >= MIN_MATCH && cost < best_length) {
      const size_t n = best_length - MIN_MATCH;
      const size_t d = best_distance - 1;
      const unsigned selector = DistanceBytes(best_distance) - 1;
      const unsigned k = static_cast<unsigned>(((n & 31) << 3) | (n >= 32 ? 4 : 0) | selector);
      out.push_back(escape);
      out.push_back(static_cast<uint8_t>(k < escape ? k : k + 1));  // codes skip the escape value
      if (n >= 32) out.push_back(static_cast<uint8_t>(n >> 5));
      for (unsigned b = 0; b <= selector; ++b) out.push_back(static_cast<uint8_t>(d >> (8 * b)));
      // Every covered position joins the chains, so later matches may start inside this one.
      for (size_t j = 0; j < best_length; ++j) insert(i + j);
      i += best_length;
    } else {
      out.push_back(data[i]);
      if (data[i] == escape) out.push_back(escape);
      insert(i);
      ++i;
    }
  }
  // The sizes are filled in last, once the output length is known.
  PutU32(&out, 0, static_cast<uint32_t>(size));
  PutU32(&out, 4, static_cast<uint32_t>(out.size()));
  return out;
}

}  // namespace tervalo
