// render_tables_test.cpp -- the renderer's lookup tables hold their exact integer values.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "engine/image/render_tables.h"

namespace tervalo {
namespace {

class RenderTables : public ::testing::Test {
 protected:
  // The tables are built once, before the suite's first test; the fixture tests read the arrays
  // directly rather than through the row functions.
  static void SetUpTestSuite() { BuildMemImgTables(); }
};

// The signed table's column is d + 255, so d in -255..255 maps to columns 0..510; Signed(200,
// -100) reads column 155.
int Signed(int n, int d) { return SignedScaleTable[n][d + 255]; }

TEST_F(RenderTables, ScaleTable) {
  // Every entry is v * n / 255 in integer arithmetic: row 255 gives v back and row 0 gives 0.
  for (int v = 0; v < 256; ++v) {
    EXPECT_EQ(ScaleTable[255][v], v);
    EXPECT_EQ(ScaleTable[0][v], 0);
  }
  // 1 * 254 / 255 is below 1, so 0; 200 * 100 / 255 is 78.4, cut to 78.
  EXPECT_EQ(ScaleTable[1][254], 0);
  EXPECT_EQ(ScaleTable[128][255], 128);
  EXPECT_EQ(ScaleTable[200][100], 78);
}

TEST_F(RenderTables, SignedScaleTableRoundsTowardZero) {
  for (int d = -255; d <= 255; ++d) EXPECT_EQ(Signed(255, d), d);
  for (int n = 0; n < 256; ++n) {
    EXPECT_EQ(Signed(n, -255), -n);
    // Column 511 lies past d = 255 and holds 0 in every row.
    EXPECT_EQ(SignedScaleTable[n][511], 0);
  }
  // -20000 / 255 is -78.4; truncation gives -78, not -79, and 128 * -1 / 255 gives 0.
  EXPECT_EQ(Signed(200, -100), -78);
  EXPECT_EQ(Signed(128, -1), 0);
  EXPECT_EQ(Signed(200, 100), 78);
}

// Rows are filled when first asked for, from any thread, with the values the whole build gives.
TEST(RenderTableRows, EachRowHoldsItsValuesWhenFirstAskedFor) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      // Thread t takes rows t, t + 2, ..., so two threads ask for each row and race for its first
      // fill.
      for (int n = t; n < 256; n += 2) {
        const int32_t* scale = ScaleRow(n);
        // Adding 255 lets the row be indexed by the signed d directly.
        const int32_t* signed_row = SignedScaleRow(n) + 255;
        for (int v = 0; v < 256; ++v) ASSERT_EQ(scale[v], v * n / 255) << n << " " << v;
        for (int d = -255; d <= 255; ++d) ASSERT_EQ(signed_row[d], d * n / 255) << n << " " << d;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
}

TEST_F(RenderTables, Mix64Table) {
  // The checked entries fit a weight of k/63 on a and (63 - k)/63 on b.
  for (int a = 0; a < 64; ++a) {
    for (int b = 0; b < 64; ++b) {
      EXPECT_EQ(Mix64Table[0][a][b], b);
      EXPECT_EQ(Mix64Table[63][a][b], a);
    }
    for (int k = 0; k < 64; ++k) EXPECT_EQ(Mix64Table[k][a][a], a);
  }
  EXPECT_EQ(Mix64Table[32][63][0], 32);  // 63 * 32 / 63
  EXPECT_EQ(Mix64Table[1][0][63], 62);   // 63 * 62 / 63
}

TEST_F(RenderTables, BlendGraphFactors) {
  // Each call rebuilds the one shared table, so each check reads only the build just before it.
  BuildBlendGraphFactorTable(0, 0);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(BlendGraphFactorTable[i], 255);
  BuildBlendGraphFactorTable(0, 255);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(BlendGraphFactorTable[i], 255);
  BuildBlendGraphFactorTable(255, 255);
  for (int i = 0; i < 255; ++i) EXPECT_EQ(BlendGraphFactorTable[i], 0);
  EXPECT_EQ(BlendGraphFactorTable[255], 1);
  // With arguments 128 and 0 the table is a step: 0 below 128, 128 at 128 and 255 above.
  BuildBlendGraphFactorTable(128, 0);
  EXPECT_EQ(BlendGraphFactorTable[0], 0);
  EXPECT_EQ(BlendGraphFactorTable[127], 0);
  EXPECT_EQ(BlendGraphFactorTable[128], 128);
  EXPECT_EQ(BlendGraphFactorTable[129], 255);
  EXPECT_EQ(BlendGraphFactorTable[255], 255);
  BuildBlendGraphFactorTable(128, 255);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(BlendGraphFactorTable[i], i);
}

}  // namespace
}  // namespace tervalo
