// matrix_test.cpp -- the projection, viewport, inverse and look-at values callers rely on.
#include <gtest/gtest.h>

#include "engine/graphics/matrix.h"

namespace tervalo {
namespace {

// Compares all sixteen elements within 1e-5 and names the row and column of any that differ.
void ExpectMatrixNear(const Matrix4F& actual, const Matrix4F& expected) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(actual.m[r][c], expected.m[r][c], 1e-5f) << "at " << r << "," << c;
  }
}

TEST(MatrixTest, PerspectiveGivesTheWorkedValues) {
  Matrix4F m;
  // Field of view 1.0471976 radians, near 10, far 10000, aspect 0.75. So m[1][1] is
  // 1/tan(0.5235988) = 1.7320508 and m[0][0] is that times 0.75. m[2][2] is 10000/9990 and m[3][2]
  // is −10 × 10000/9990.
  ASSERT_EQ(MatPerspectiveFov(&m, 1.0471976f, 10.0f, 10000.0f, 0.75f), 0);
  EXPECT_NEAR(m.m[1][1], 1.7320508f, 1e-5f);
  EXPECT_NEAR(m.m[0][0], 1.2990381f, 1e-5f);
  EXPECT_NEAR(m.m[2][2], 1.001001f, 1e-5f);
  EXPECT_NEAR(m.m[3][2], -10.01001f, 1e-4f);
  // With row vectors, the 1 at [2][3] and the 0 at [3][3] make a transformed point's w equal its
  // view z.
  EXPECT_EQ(m.m[2][3], 1.0f);
  EXPECT_EQ(m.m[3][3], 0.0f);
}

TEST(MatrixTest, ProjectionsRefuseDegenerateInputsAndLeaveOutputAlone) {
  Matrix4F m = kIdentityMatrix4F;
  // The 7 planted off the diagonal shows whether any refused call wrote to m. The calls give equal
  // near and far, a zero field of view, and an ortho depth range of only 0.00001.
  m.m[0][1] = 7.0f;
  Matrix4F before = m;
  EXPECT_EQ(MatPerspectiveFov(&m, 1.0f, 10.0f, 10.0f, 1.0f), -1);
  EXPECT_EQ(MatPerspectiveFov(&m, 0.0f, 10.0f, 100.0f, 1.0f), -1);
  EXPECT_EQ(MatOrtho(&m, 480.0f, 5.0f, 5.00001f, 1.0f), -1);
  ExpectMatrixNear(m, before);
}

TEST(MatrixTest, OrthoGivesTheWorkedValues) {
  Matrix4F m;
  // m[0][0] is 2/640, the width being 480/0.75, and m[1][1] is 2/480. m[2][2] is 1/(1000 − 10) and
  // m[3][2] is 10/(10 − 1000).
  ASSERT_EQ(MatOrtho(&m, 480.0f, 10.0f, 1000.0f, 0.75f), 0);
  EXPECT_FLOAT_EQ(m.m[0][0], 0.003125f);
  EXPECT_FLOAT_EQ(m.m[1][1], 0.0041666668f);
  EXPECT_FLOAT_EQ(m.m[2][2], 1.0f / 990.0f);
  EXPECT_FLOAT_EQ(m.m[3][2], 10.0f / -990.0f);
}

TEST(MatrixTest, NegativeAspectFollowsTheScreen) {
  Matrix4F a;
  Matrix4F b;
  // A negative aspect takes the screen's ratio instead, so the result must match the explicit 0.75
  // below.
  ASSERT_EQ(MatOrtho(&a, 480.0f, 10.0f, 1000.0f, -1.0f), 0);
  ASSERT_EQ(MatOrtho(&b, 480.0f, 10.0f, 1000.0f, 0.75f), 0);  // 480 / 640 before a mode is set
  ExpectMatrixNear(a, b);
}

TEST(MatrixTest, InverseOfNearlySingularMatrixIsRefused) {
  Matrix4F m = kIdentityMatrix4F;
  // One diagonal entry of 5e-8 makes the determinant 5e-8, which is refused; out keeps its planted
  // 3.
  m.m[0][0] = 5e-8f;
  Matrix4F out = kIdentityMatrix4F;
  out.m[2][1] = 3.0f;
  Matrix4F before = out;
  EXPECT_EQ(MatInverse(&out, &m), -1);
  ExpectMatrixNear(out, before);
  ASSERT_EQ(MatInverse(&out, &kIdentityMatrix4F), 0);
  ExpectMatrixNear(out, kIdentityMatrix4F);
}

TEST(MatrixTest, InverseTimesMatrixIsIdentity) {
  Matrix4F v;
  // A viewport matrix is a non-trivial invertible matrix; multiplied by its inverse it must give
  // identity within 1e-5.
  MatViewport(&v, 256.0f, 192.0f, 512.0f, 384.0f);
  Matrix4F inv;
  ASSERT_EQ(MatInverse(&inv, &v), 0);
  Matrix4F product;
  MatMultiply(&product, &v, &inv);
  ExpectMatrixNear(product, kIdentityMatrix4F);
}

TEST(MatrixTest, MultiplyIntoAnInputAndTranspose) {
  Matrix4F a = {{{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}}};
  Matrix4F b = {{{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 4, 0}, {1, 1, 1, 1}}};
  Matrix4F expected = {{{6, 10, 16, 4}, {18, 26, 36, 8}, {30, 42, 56, 12}, {42, 58, 76, 16}}};
  // The output is also the first input, so the product must be formed before a is overwritten. In
  // row-vector order, row 0 is 1·2 + 4·1 = 6, 2·3 + 4 = 10, 3·4 + 4 = 16, and 4.
  MatMultiply(&a, &a, &b);
  ExpectMatrixNear(a, expected);
  EXPECT_EQ(MatMultiply(nullptr, &a, &b), 0);
  // An in-place transpose swaps across the diagonal. [0][1] takes the old [1][0] of 18, and [3][0]
  // takes the old [0][3] of 4.
  MatTranspose(&a, &a);
  EXPECT_EQ(a.m[0][1], 18.0f);
  EXPECT_EQ(a.m[3][0], 4.0f);
}

TEST(MatrixTest, ViewportMapsClipCornersToPixels) {
  Matrix4F v;
  // Read off the two corners, this viewport gives x' = 320 + 320x and y' = 240 − 240y. The y flip
  // puts clip +1 on pixel row 0.
  MatViewport(&v, 320.0f, 240.0f, 640.0f, 480.0f);
  Vector3F top_left{-1.0f, 1.0f, 0.0f};
  Vector3F bottom_right{1.0f, -1.0f, 0.0f};
  Vector3F out;
  TransformPoint3F(&out, &top_left, &v);
  EXPECT_FLOAT_EQ(out.x, 0.0f);
  EXPECT_FLOAT_EQ(out.y, 0.0f);
  EXPECT_EQ(VecTransform(&out, &bottom_right, &v), 0);
  EXPECT_FLOAT_EQ(out.x, 640.0f);
  EXPECT_FLOAT_EQ(out.y, 480.0f);
}

TEST(MatrixTest, LookAtStraightAheadIsATranslation) {
  Vector3F eye{0, 0, -10};
  Vector3F target{0, 0, 0};
  Vector3F up{0, 1, 0};
  Matrix4F m;
  // Looking from (0, 0, −10) at the origin with y up needs no turn. Only a shift of 10 along z
  // remains, which takes the eye to z = 0.
  ASSERT_EQ(MatLookAt(&m, &eye, &target, &up), 0);
  Matrix4F expected = kIdentityMatrix4F;
  expected.m[3][2] = 10.0f;
  ExpectMatrixNear(m, expected);
}

TEST(MatrixTest, DegenerateLookAtLeavesIdentityAndFails) {
  Vector3F eye{1, 2, 3};
  Vector3F up{0, 1, 0};
  Vector3F above{1, 5, 3};
  // m starts all zero, so matching identity afterwards shows a failed call writes identity. The
  // first target equals the eye; the second lies straight along the up vector from it.
  Matrix4F m = {};
  EXPECT_EQ(MatLookAt(&m, &eye, &eye, &up), -1);
  ExpectMatrixNear(m, kIdentityMatrix4F);
  m = Matrix4F{};
  EXPECT_EQ(MatLookAt(&m, &eye, &above, &up), -1);
  ExpectMatrixNear(m, kIdentityMatrix4F);
}

TEST(MatrixTest, VectorHelpers) {
  Vector3F v;
  // (3, 0, 4) has length 5, giving (0.6, 0, 0.8); its dot with (1, 2, 3) is 0.6 + 0 + 2.4.
  VecNormalizeXYZ(&v, 3.0f, 0.0f, 4.0f);
  EXPECT_FLOAT_EQ(v.x, 0.6f);
  EXPECT_FLOAT_EQ(v.z, 0.8f);
  Vector3F w{1.0f, 2.0f, 3.0f};
  EXPECT_FLOAT_EQ(VecDot(&v, &w), 0.6f + 2.4f);
  Matrix4F t = kIdentityMatrix4F;
  t.m[3][0] = 100.0f;
  Vector3F out;
  // A direction ignores the translation row, so x stays 1; a point adds the 100 and becomes 101.
  TransformDirection3F(&out, &w, &t);
  EXPECT_FLOAT_EQ(out.x, 1.0f);
  TransformPoint3F(&out, &w, &t);
  EXPECT_FLOAT_EQ(out.x, 101.0f);
}

}  // namespace
}  // namespace tervalo
