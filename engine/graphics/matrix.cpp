// matrix.cpp -- matrix products, inverse, projections, viewport and look-at in the row-vector convention.
#include "engine/graphics/matrix.h"

#include <cmath>

#include "engine/graphics/screen_info.h"

namespace tervalo {

// Shared by MatIdentity and by the fallback in MatLookAt.
const Matrix4F kIdentityMatrix4F = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

namespace {

// Value-initialised, so all sixteen entries are 0.
Matrix4F ZeroMatrix() { return Matrix4F{}; }

// The projections take height / width of the screen when the caller passes a negative aspect.
float ScreenAspectWhenNegative(float aspect) {
  // An aspect of zero or more is passed through unchanged. A negative one becomes height / width.
  // For example, an 800 x 600 screen gives 0.75, which the projections multiply into the x scale.
  if (aspect >= 0.0f) return aspect;
  int width = 0;
  int height = 0;
  GetScreenSizeOrDefault(&width, &height);
  return static_cast<float>(height) / static_cast<float>(width);
}

Vector3F Cross(const Vector3F& a, const Vector3F& b) {
  return Vector3F{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float LengthSquared(const Vector3F& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }

}  // namespace

int MatIdentity(Matrix4F* out) {
  *out = kIdentityMatrix4F;
  return 0;
}

// With row vectors, a point times out equals that point times a and then b, so a is applied first.
// The product is built in a local so out may alias a or b. A null out returns 0 with nothing done.
int MatMultiply(Matrix4F* out, const Matrix4F* a, const Matrix4F* b) {
  if (out == nullptr) return 0;
  Matrix4F result;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      result.m[r][c] = a->m[r][0] * b->m[0][c] + a->m[r][1] * b->m[1][c] + a->m[r][2] * b->m[2][c] +
                       a->m[r][3] * b->m[3][c];
    }
  }
  *out = result;
  return 0;
}

// Built in a local so that out may be the same matrix as m.
int MatTranspose(Matrix4F* out, const Matrix4F* m) {
  Matrix4F result;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) result.m[r][c] = m->m[c][r];
  }
  *out = result;
  return 0;
}

namespace {
// The 3 x 3 minor of m without row `skip_r` and column `skip_c`, in double precision.
double Minor3(const Matrix4F& m, int skip_r, int skip_c) {
  // The nine remaining entries are widened to double and expanded along their first row.
  double a[3][3];
  for (int r = 0, i = 0; r < 4; ++r) {
    if (r == skip_r) continue;
    for (int c = 0, j = 0; c < 4; ++c) {
      if (c == skip_c) continue;
      a[i][j++] = m.m[r][c];
    }
    ++i;
  }
  return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
         a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
}
}  // namespace

// Computes the adjugate divided by the determinant. The determinant is the expansion of row 0
// against the cofactors with sign (-1)^(r+c). The result's entry (r, c) is cofactor (c, r) over
// the determinant, which is the transpose of the cofactors.
int MatInverse(Matrix4F* out, const Matrix4F* m) {
  double cofactor[4][4];
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      double sign = ((r + c) & 1) != 0 ? -1.0 : 1.0;
      cofactor[r][c] = sign * Minor3(*m, r, c);
    }
  }
  double det_wide = 0.0;
  for (int c = 0; c < 4; ++c) det_wide += static_cast<double>(m->m[0][c]) * cofactor[0][c];
  float det = static_cast<float>(det_wide);
  // A determinant within 1e-7 of zero counts as singular. The function returns -1 and leaves out
  // untouched.
  if (det > -1e-7f && det < 1e-7f) return -1;
  Matrix4F result;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) result.m[r][c] = static_cast<float>(cofactor[c][r] / det);
  }
  *out = result;
  return 0;
}

// fov is the full vertical angle in radians. The y scale is cot(fov / 2) and the x scale is aspect
// times that. For example, fov = pi/2 gives ys = 1, and an aspect of 0.75 gives xs = 0.75.
int MatPerspectiveFov(Matrix4F* out, float fov, float near_z, float far_z, float aspect) {
  aspect = ScreenAspectWhenNegative(aspect);
  float half = fov / 2.0f;
  float sn = std::sin(half);
  float cs = std::cos(half);
  // Equal near and far planes, or a sine of the half angle near zero, return -1 and leave out
  // untouched.
  if (std::fabs(far_z - near_z) < 0.0001f || std::fabs(sn) < 0.0001f) return -1;
  float ys = cs / sn;
  float xs = aspect * ys;
  float q = far_z / (far_z - near_z);
  Matrix4F result = ZeroMatrix();
  result.m[0][0] = xs;
  result.m[1][1] = ys;
  result.m[2][2] = q;
  result.m[2][3] = 1.0f;
  // Depth becomes q(z - near) over w = z. So z = near maps to 0 and z = far maps to q(far - near)
  // / far = 1.
  result.m[3][2] = -q * near_z;
  result.m[3][3] = 0.0f;
  *out = result;
  return 0;
}

// size is the view height in world units, and width follows from it through aspect. Depth becomes
// (z - near) / (far - near), so near maps to 0 and far maps to 1.
int MatOrtho(Matrix4F* out, float size, float near_z, float far_z, float aspect) {
  aspect = ScreenAspectWhenNegative(aspect);
  if (std::fabs(near_z - far_z) < 0.0001f) return -1;
  Matrix4F result = ZeroMatrix();
  result.m[0][0] = 2.0f * aspect / size;
  result.m[1][1] = 2.0f / size;
  result.m[2][2] = 1.0f / (far_z - near_z);
  result.m[3][2] = near_z / (near_z - far_z);
  result.m[3][3] = 1.0f;
  *out = result;
  return 0;
}

// Maps clip x and y in [-1, 1] to centre plus or minus half the size. y is negated, so clip y = +1
// lands at centre_y - height / 2, the upper edge. z passes through.
int MatViewport(Matrix4F* out, float centre_x, float centre_y, float width, float height) {
  Matrix4F result = ZeroMatrix();
  result.m[0][0] = width / 2.0f;
  result.m[1][1] = -height / 2.0f;
  result.m[2][2] = 1.0f;
  result.m[3][3] = 1.0f;
  result.m[3][0] = centre_x;
  result.m[3][1] = centre_y;
  *out = result;
  return 0;
}

// The z axis points from the eye toward the target, x is up cross d, and y is d cross x. The axes
// fill the columns, and the last row's negated dot products move the eye to the origin.
int MatLookAt(Matrix4F* out, const Vector3F* eye, const Vector3F* target, const Vector3F* up) {
  Vector3F d{target->x - eye->x, target->y - eye->y, target->z - eye->z};
  Vector3F x_axis = Cross(*up, d);
  // A zero view direction or an up parallel to it has no basis: the normalisation would divide by zero.
  if (LengthSquared(d) == 0.0f || LengthSquared(x_axis) == 0.0f) {
    *out = kIdentityMatrix4F;
    return -1;
  }
  // Taking y from d and x keeps the basis orthogonal even when up is not perpendicular to the view
  // direction.
  Vector3F y_axis = Cross(d, x_axis);
  Vector3F z_axis = d;
  VecNormalize(&x_axis, &x_axis);
  VecNormalize(&y_axis, &y_axis);
  VecNormalize(&z_axis, &z_axis);
  Matrix4F result = {{{x_axis.x, y_axis.x, z_axis.x, 0.0f},
                      {x_axis.y, y_axis.y, z_axis.y, 0.0f},
                      {x_axis.z, y_axis.z, z_axis.z, 0.0f},
                      {-VecDot(&x_axis, eye), -VecDot(&y_axis, eye), -VecDot(&z_axis, eye), 1.0f}}};
  *out = result;
  return 0;
}

// Always returns 0. Callers must not pass a zero vector, because its length is used as a divisor.
int VecNormalize(Vector3F* out, const Vector3F* v) {
  VecNormalizeXYZ(out, v->x, v->y, v->z);
  return 0;
}

Vector3F* VecNormalizeXYZ(Vector3F* out, float x, float y, float z) {
  float length = std::sqrt(x * x + y * y + z * z);
  out->x = x / length;
  out->y = y / length;
  out->z = z / length;
  return out;
}

float VecDot(const Vector3F* a, const Vector3F* b) { return a->x * b->x + a->y * b->y + a->z * b->z; }

// Treats v as a point, with translation applied.
int VecTransform(Vector3F* out, const Vector3F* v, const Matrix4F* m) {
  TransformPoint3F(out, v, m);
  return 0;
}

// The point's w is taken as 1, so the last row adds the translation. The fourth column and the
// perspective divide are not used.
Vector3F* TransformPoint3F(Vector3F* out, const Vector3F* v, const Matrix4F* m) {
  Vector3F r;
  r.x = v->x * m->m[0][0] + v->y * m->m[1][0] + v->z * m->m[2][0] + m->m[3][0];
  r.y = v->x * m->m[0][1] + v->y * m->m[1][1] + v->z * m->m[2][1] + m->m[3][1];
  r.z = v->x * m->m[0][2] + v->y * m->m[1][2] + v->z * m->m[2][2] + m->m[3][2];
  *out = r;
  return out;
}

// The direction's w is taken as 0, so translation is left out and only the upper 3 x 3 applies.
Vector3F* TransformDirection3F(Vector3F* out, const Vector3F* v, const Matrix4F* m) {
  Vector3F r;
  r.x = v->x * m->m[0][0] + v->y * m->m[1][0] + v->z * m->m[2][0];
  r.y = v->x * m->m[0][1] + v->y * m->m[1][1] + v->z * m->m[2][1];
  r.z = v->x * m->m[0][2] + v->y * m->m[1][2] + v->z * m->m[2][2];
  *out = r;
  return out;
}

}  // namespace tervalo
