/*
 * Builds and combines the 4x4 transforms for row vectors, where a point is multiplied from the
 * left and so row i is where axis i ends up. The translation and rotation builders start from the
 * identity and overwrite only the cells they need. Products chain these into one transform, and
 * the inverse undoes one. Nothing here keeps state, and each result is returned by value.
 */
#include "base/d3dmath.h"

#include <cmath>

namespace kestrane {

Matrix matrixIdentity() {
  // Matrix fields default to zero, so setting the diagonal is enough.
  Matrix m;
  m._11 = m._22 = m._33 = m._44 = 1.0f;
  return m;
}

Matrix matrixTranslation(float x, float y, float z) {
  Matrix m = matrixIdentity();
  m._41 = x;
  m._42 = y;
  m._43 = z;
  return m;
}

// Angles are in radians. A positive one turns +y toward +z, since the second row becomes (0, c,
// s).
Matrix matrixRotationX(float angle) {
  Matrix m = matrixIdentity();
  const float c = std::cos(angle), s = std::sin(angle);
  m._22 = c;
  m._23 = s;
  m._32 = -s;
  m._33 = c;
  return m;
}

// The minus sign sits in the first row here, unlike the X and Z turns, so a positive angle carries
// +z toward +x.
Matrix matrixRotationY(float angle) {
  Matrix m = matrixIdentity();
  const float c = std::cos(angle), s = std::sin(angle);
  m._11 = c;
  m._13 = -s;
  m._31 = s;
  m._33 = c;
  return m;
}

Matrix matrixRotationZ(float angle) {
  Matrix m = matrixIdentity();
  const float c = std::cos(angle), s = std::sin(angle);
  m._11 = c;
  m._12 = s;
  m._21 = -s;
  m._22 = c;
  return m;
}

// Order matters: a rotation times a translation keeps the translation row as given, while the
// reverse order turns that row by the rotation.
Matrix matrixMultiply(const Matrix& a, const Matrix& b) {
  Matrix r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float sum = 0;
      for (int k = 0; k < 4; ++k) sum += a.at(i, k) * b.at(k, j);
      r.at(i, j) = sum;
    }
  return r;
}

Matrix matrixInverse(const Matrix& m) {
  // Cofactor expansion in double precision.
  double a[16];
  for (int i = 0; i < 16; ++i) a[i] = (&m._11)[i];
  double inv[16];
  // Index i is row * 4 + column. Each entry is a signed 3x3 minor already in its transposed place,
  // so only the division by the determinant remains. For a translation by x = 3, a[12] is 3,
  // inv[12] comes to -3 and the determinant is 1.
  inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] +
           a[9] * a[7] * a[14] + a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
  inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] -
           a[8] * a[7] * a[14] - a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
  inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] +
           a[8] * a[7] * a[13] + a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
  inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] -
            a[8] * a[6] * a[13] - a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
  inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] -
           a[9] * a[3] * a[14] - a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
  inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] +
           a[8] * a[3] * a[14] + a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
  inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] -
           a[8] * a[3] * a[13] - a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
  inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] +
            a[8] * a[2] * a[13] + a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
  inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] +
           a[5] * a[3] * a[14] + a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
  inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] -
           a[4] * a[3] * a[14] - a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
  inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] +
            a[4] * a[3] * a[13] + a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
  inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] -
            a[4] * a[2] * a[13] - a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
  inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] -
           a[5] * a[3] * a[10] - a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
  inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] +
           a[4] * a[3] * a[10] + a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
  inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] -
            a[4] * a[3] * a[9] - a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
  inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] +
            a[4] * a[2] * a[9] + a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
  // Expands along the first row, reusing the four cofactors that form the first column of inv.
  const double det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
  // Only an exact zero counts as singular. The finite test also catches NaN or infinity coming
  // from the input.
  if (det == 0.0 || !std::isfinite(det)) return matrixIdentity();
  Matrix r;
  for (int i = 0; i < 16; ++i) (&r._11)[i] = static_cast<float>(inv[i] / det);
  return r;
}

// fovY is the full vertical angle in radians. aspect is width over height and must not be zero,
// and zNear and zFar must differ.
Matrix matrixPerspectiveFovLH(float fovY, float aspect, float zNear, float zFar) {
  Matrix m;
  const float yScale = 1.0f / std::tan(fovY / 2.0f);
  const float xScale = yScale / aspect;
  m._11 = xScale;
  m._22 = yScale;
  m._33 = zFar / (zFar - zNear);
  // Copies view-space z into w, so the later divide by w shrinks distant things; _44 has to stay 0
  // for this.
  m._34 = 1.0f;
  // Together with _33 this maps zNear to depth 0 and zFar to 1. With 1 and 101, _33 is 1.01 and
  // _43 is -1.01: z = 101 gives 101, divided by w = 101.
  m._43 = -zNear * zFar / (zFar - zNear);
  return m;
}

}  // namespace kestrane
