// bitmap_info_test.cpp -- the one bitmap header: its bytes lie as a file carries them, masks in the colour table.
#include "platform/types/bitmap_info.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace tervalo::platform {
namespace {

uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

std::vector<uint8_t> BytesOf(const BITMAPINFO& info) {
  std::vector<uint8_t> bytes(sizeof info);
  std::memcpy(bytes.data(), &info, sizeof info);
  return bytes;
}

TEST(BitmapInfo, HeaderAndMasksLieAtTheirFileOffsets) {
  struct Case {
    int width, height, bits;
    uint32_t red, green, blue;
  } cases[] = {
      {3, -2, 16, 0xF800, 0x07E0, 0x001F}, {640, 480, 32, 0xFF0000, 0xFF00, 0xFF}, {1, -1, 16, 0x7C00, 0x3E0, 0x1F}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    std::vector<uint8_t> b = BytesOf(MakeBitfieldsInfo(c.width, c.height, c.bits, c.red, c.green, c.blue));
    ASSERT_EQ(b.size(), 40u + 4 * 256);
    EXPECT_EQ(Le32(&b[0]), 40u);
    EXPECT_EQ(static_cast<int32_t>(Le32(&b[4])), c.width);
    EXPECT_EQ(static_cast<int32_t>(Le32(&b[8])), c.height);
    EXPECT_EQ(Le16(&b[12]), 1);
    EXPECT_EQ(Le16(&b[14]), c.bits);
    EXPECT_EQ(Le32(&b[16]), BI_BITFIELDS);
    // The masks follow the 40-byte header, where a file with BI_BITFIELDS keeps them.
    EXPECT_EQ(Le32(&b[40]), c.red);
    EXPECT_EQ(Le32(&b[44]), c.green);
    EXPECT_EQ(Le32(&b[48]), c.blue);
    for (size_t i = 52; i < b.size(); ++i) ASSERT_EQ(b[i], 0) << i;
  }
}

TEST(BitmapInfo, MasksReadBackFromTheColourTable) {
  BITMAPINFO info = MakeBitfieldsInfo(4, 4, 16, 0xF800, 0x07E0, 0x001F);
  const uint32_t expected[] = {0xF800, 0x07E0, 0x001F, 0, 0};
  const int channels[] = {0, 1, 2, -1, 3};  // out of range reads no mask
  for (int i = 0; i < 5; ++i) EXPECT_EQ(BitfieldMask(info, channels[i]), expected[i]) << channels[i];
  // A palette written into the table is read as the same bytes (blue, green, red, reserved).
  info.bmiColors[1] = RGBQUAD{0x11, 0x22, 0x33, 0};
  EXPECT_EQ(BitfieldMask(info, 1), 0x332211u);
}

TEST(BitmapInfo, PlainHeaderHasAnEmptyTable) {
  BITMAPINFO info = MakeBitmapInfo(8, -8, 32, BI_RGB);
  EXPECT_EQ(info.bmiHeader.biSize, 40u);
  EXPECT_EQ(info.bmiHeader.biPlanes, 1);
  EXPECT_EQ(info.bmiHeader.biCompression, BI_RGB);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(BitfieldMask(info, c), 0u);
}

}  // namespace
}  // namespace tervalo::platform
