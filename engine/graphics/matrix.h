// matrix.h -- 4 x 4 float matrices (row-major, row vectors) and 3-vectors for the camera and projection.
#pragma once

namespace tervalo {

// m[r][c] at index 4r + c; points are row vectors, so translation sits in the last row.
struct Matrix4F {
  float m[4][4];
};

struct Vector3F {
  float x, y, z;
};

extern const Matrix4F kIdentityMatrix4F;

int MatIdentity(Matrix4F* out);
int MatMultiply(Matrix4F* out, const Matrix4F* a, const Matrix4F* b);
int MatTranspose(Matrix4F* out, const Matrix4F* m);
int MatInverse(Matrix4F* out, const Matrix4F* m);
int MatPerspectiveFov(Matrix4F* out, float fov, float near_z, float far_z, float aspect);
int MatOrtho(Matrix4F* out, float size, float near_z, float far_z, float aspect);
int MatViewport(Matrix4F* out, float centre_x, float centre_y, float width, float height);
int MatLookAt(Matrix4F* out, const Vector3F* eye, const Vector3F* target, const Vector3F* up);

int VecNormalize(Vector3F* out, const Vector3F* v);
Vector3F* VecNormalizeXYZ(Vector3F* out, float x, float y, float z);
float VecDot(const Vector3F* a, const Vector3F* b);
int VecTransform(Vector3F* out, const Vector3F* v, const Matrix4F* m);
Vector3F* TransformPoint3F(Vector3F* out, const Vector3F* v, const Matrix4F* m);
Vector3F* TransformDirection3F(Vector3F* out, const Vector3F* v, const Matrix4F* m);

}  // namespace tervalo
