// yuv_tables_test.cpp -- the fixed-point table path, the floating-point path and the packed YUV writers.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "engine/image/graph_image.h"
#include "engine/movie/yuv_tables.h"

namespace tervalo {
namespace {

struct FlatCase {
  uint8_t y, u, v;
  std::array<int, 3> rgb;
};

// Worked values: 235 falls just short of white, 255 clamps, the last two clamp below zero.
const FlatCase kFlatCases[] = {
    {16, 128, 128, {0, 0, 0}},       {235, 128, 128, {254, 254, 254}}, {255, 128, 128, {255, 255, 255}},
    {81, 90, 240, {254, 0, 0}},      {0, 0, 0, {0, 135, 0}},
};

struct Planes {
  std::vector<uint8_t> y, u, v;
  YuvPlanes view;
};

// A picture of w x h with chroma planes of cw x ch, all flat.
Planes MakeFlat(int w, int h, int cw, int ch, uint8_t y, uint8_t u, uint8_t v) {
  Planes p{std::vector<uint8_t>(w * h, y), std::vector<uint8_t>(cw * ch, u), std::vector<uint8_t>(cw * ch, v), {}};
  p.view = YuvPlanes{p.y.data(), p.u.data(), p.v.data(), w, h, w, cw, ch, cw};
  return p;
}

std::array<int, 3> Rgb(const GraphImage& image, int x, int y) {
  const uint8_t* p = image.pixels + y * image.pitch + x * 4;
  EXPECT_EQ(p[3], 255);
  return {p[2], p[1], p[0]};
}

TEST(YuvTables, FlatColoursInBothPaths) {
  BuildYuvConversionTables();
  for (const FlatCase& c : kFlatCases) {
    // 4:2:0 takes the tables, 4:4:4 the floating-point path: both give the same colours.
    for (int chroma : {2, 4}) {
      Planes p = MakeFlat(4, 4, chroma, chroma, c.y, c.u, c.v);
      GraphImage image{};
      ASSERT_EQ(CreateXrgb8GraphImage(4, 4, &image), 0);
      ConvertYuvToImage(p.view, &image);
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(Rgb(image, x, y), c.rgb) << int(c.y) << " chroma " << chroma;
      FreeGraphImage(&image);
    }
  }
}

TEST(YuvTables, TableEntriesAreTheTruncatedCoefficients) {
  BuildYuvConversionTables();
  EXPECT_EQ(g_YuvTables.red_from_v[0], 26148 * -128);
  EXPECT_EQ(g_YuvTables.green_from_u[255], -6406 * 127);
  EXPECT_EQ(g_YuvTables.green_from_v[129], -13320);
  EXPECT_EQ(g_YuvTables.blue_from_u[130], 2 * 33062);
  EXPECT_EQ(g_YuvTables.luma[16], 0);
  EXPECT_EQ(g_YuvTables.clamp[0], 0);
  EXPECT_EQ(g_YuvTables.clamp[512 + 200], 200);
  EXPECT_EQ(g_YuvTables.clamp[1279], 255);
}

// 4:2:2 planes: every row has its own chroma row, so row 1 must not take row 0's colour.
TEST(YuvTables, FloatPathReadsChromaAtThePlanesSubsampling) {
  BuildYuvConversionTables();
  Planes p = MakeFlat(4, 2, 2, 2, 81, 128, 128);
  p.u[2] = p.u[3] = 90;  // chroma row 1
  p.v[2] = p.v[3] = 240;
  GraphImage image{};
  ASSERT_EQ(CreateXrgb8GraphImage(4, 2, &image), 0);
  ConvertYuvToImage(p.view, &image);
  EXPECT_EQ(Rgb(image, 3, 0), (std::array<int, 3>{75, 75, 75}));
  EXPECT_EQ(Rgb(image, 3, 1), (std::array<int, 3>{254, 0, 0}));
  FreeGraphImage(&image);
}

TEST(YuvTables, PackedWritersLayOutEachBlock) {
  // A 4 x 2 picture: Y 1..8, U 20 21, V 30 31.
  std::vector<uint8_t> y{1, 2, 3, 4, 5, 6, 7, 8}, u{20, 21}, v{30, 31};
  YuvPlanes p{y.data(), u.data(), v.data(), 4, 2, 4, 2, 1, 2};
  ASSERT_TRUE(IsYuv420(p));
  std::vector<uint8_t> out(16, 0xEE);
  WriteYuy2(p, out.data(), 8);
  EXPECT_EQ(out, (std::vector<uint8_t>{1, 20, 2, 30, 3, 21, 4, 31, 5, 20, 6, 30, 7, 21, 8, 31}));
  WriteUyvy(p, out.data(), 8);
  EXPECT_EQ(out, (std::vector<uint8_t>{20, 1, 30, 2, 21, 3, 31, 4, 20, 5, 30, 6, 21, 7, 31, 8}));
  // YV12 with a pitch of 6: Y rows, then V, then U at half the pitch; padding untouched.
  std::vector<uint8_t> planar(6 * 2 + 3 + 3, 0xEE);
  WriteYv12(p, planar.data(), 6);
  EXPECT_EQ(planar, (std::vector<uint8_t>{1, 2, 3, 4, 0xEE, 0xEE, 5, 6, 7, 8, 0xEE, 0xEE, 30, 31, 0xEE, 20, 21, 0xEE}));
}

}  // namespace
}  // namespace tervalo
