// Vector and matrix helpers with the graphics conventions the game is written against:
// row vectors, row-major 4x4 matrices, translation in the fourth row, left-handed space.
#pragma once

#include <cstdint>

namespace kestrane {

struct Vector3 {
  float x = 0, y = 0, z = 0;
};

struct Matrix {
  float _11 = 0, _12 = 0, _13 = 0, _14 = 0;
  float _21 = 0, _22 = 0, _23 = 0, _24 = 0;
  float _31 = 0, _32 = 0, _33 = 0, _34 = 0;
  float _41 = 0, _42 = 0, _43 = 0, _44 = 0;

  float& at(int row, int col) { return (&_11)[row * 4 + col]; }
  float at(int row, int col) const { return (&_11)[row * 4 + col]; }
  // The translation row, read by the game as a world position.
  Vector3 translation() const { return {_41, _42, _43}; }
};

Matrix matrixIdentity();
Matrix matrixTranslation(float x, float y, float z);
Matrix matrixRotationX(float angle);
Matrix matrixRotationY(float angle);
Matrix matrixRotationZ(float angle);
// a x b: with row vectors, a is applied first.
Matrix matrixMultiply(const Matrix& a, const Matrix& b);
// The inverse; a singular matrix gives the identity so that nothing downstream turns NaN.
Matrix matrixInverse(const Matrix& m);
Matrix matrixPerspectiveFovLH(float fovY, float aspect, float zNear, float zFar);

}  // namespace kestrane
