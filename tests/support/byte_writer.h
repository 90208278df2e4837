// byte_writer.h -- little-endian 16- and 32-bit values appended to a byte buffer, for fixtures made in code.
#pragma once

#include <cstdint>
#include <vector>

namespace test_support {

inline void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

inline void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

}  // namespace test_support
