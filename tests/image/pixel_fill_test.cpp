// pixel_fill_test.cpp -- span and rectangle fills write exactly their pixels, at every alignment and length.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/image/pixel_fill.h"
#include "tests/support/row_loop_builds.h"

namespace tervalo {
namespace {

constexpr uint8_t kCanary = 0xA5;

// Fills `count` pixels of `bytes` at byte offset `offset` of a canary buffer and checks every byte of it.
void CheckSpan(int bytes, size_t offset, size_t count) {
  std::vector<uint8_t> buffer(offset + count * bytes + 64, kCanary);
  uint8_t* at = buffer.data() + offset;
  const uint32_t value = bytes == 2 ? 0x1234u : 0x89ABCDEFu;
  if (bytes == 2) {
    FillPixels16(reinterpret_cast<uint16_t*>(at), count, static_cast<uint16_t>(value));
  } else {
    FillPixels32(reinterpret_cast<uint32_t*>(at), count, value);
  }
  for (size_t i = 0; i < buffer.size(); ++i) {
    uint8_t expected = kCanary;
    if (i >= offset && i < offset + count * bytes) expected = static_cast<uint8_t>(value >> (8 * ((i - offset) % bytes)));
    ASSERT_EQ(buffer[i], expected) << bytes << "-byte pixels, offset " << offset << ", count " << count << ", byte "
                                   << i;
  }
}

TEST(PixelFillTest, SpansAtEveryAlignmentAndLength) {
  test_support::ForEachRowLoopBuild([&] {
    // Offsets cover each position in a 32-byte block (odd ones too: pixels need not be aligned); lengths cover the
    // short path, the head and tail stores alone, and several aligned blocks.
    for (int bytes : {2, 4}) {
      for (size_t offset = 0; offset < 34; ++offset) {
        for (size_t count : {0, 1, 2, 3, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 127, 200, 513}) {
          CheckSpan(bytes, offset, count);
        }
      }
    }
  });
}

struct RowsCase {
  int bytes, pitch, left, width, height;
};

TEST(PixelFillTest, RowsLeaveTheGapsBetweenThemAlone) {
  test_support::ForEachRowLoopBuild([&] {
    const RowsCase cases[] = {
        {1, 16, 3, 9, 4}, {2, 40, 1, 17, 5}, {2, 34, 0, 17, 3},  // the last: rows that touch, one span
        {4, 64, 2, 13, 6}, {4, 52, 0, 13, 4},                     // the last: rows that touch
        {4, 64, 0, 0, 3}, {2, 40, 0, 5, 0},                       // nothing
        {2, 38, 0, 19, 5}, {4, 54, 0, 11, 5},                     // each row aligned otherwise than the last
    };
    for (const RowsCase& c : cases) {
      const int rows = 8;
      std::vector<uint8_t> buffer(static_cast<size_t>(c.pitch) * rows, kCanary);
      const uint32_t value = 0xC0FFEE11u;
      FillPixelRows(buffer.data() + c.pitch + c.left * c.bytes, c.pitch, c.width, c.height, c.bytes, value);
      for (int y = 0; y < rows; ++y) {
        for (int b = 0; b < c.pitch; ++b) {
          bool inside = y >= 1 && y < 1 + c.height && b >= c.left * c.bytes && b < (c.left + c.width) * c.bytes;
          uint8_t expected = inside ? static_cast<uint8_t>(value >> (8 * ((b - c.left * c.bytes) % c.bytes))) : kCanary;
          ASSERT_EQ(buffer[static_cast<size_t>(y) * c.pitch + b], expected)
              << c.bytes << "-byte pixels, pitch " << c.pitch << ", row " << y << ", byte " << b;
        }
      }
    }
  });
}

}  // namespace
}  // namespace tervalo
