/*
 * Pins the arithmetic the game builds on to exact or closely bounded values: the random generator,
 * rounding to integers, distance and the matrix helpers. The generator is checked through both its
 * results and its seed, since each draw moves the seed on for the next. The matrix tests fix the
 * row-vector convention, in which the translation sits in the fourth row and the left factor of a
 * product is applied first. A change of sign, order or rounding rule shows up here as a wrong
 * number.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/d3dmath.h"
#include "base/numeric.h"

namespace kestrane {
namespace {

TEST(RandomInt, FirstDrawsFromSeedZeroFollowTheRule) {
  // Worked out from the rule by hand (64-bit products, independent of the code under test):
  // seed1 = 0 * 134775813 + 1 = 1                         -> (1 * 30) >> 32 = 0
  // seed2 = 1 * 134775813 + 1 = 134775814                 -> (134775814 * 30) >> 32 = 0
  // seed3 = 134775814 * 134775813 + 1 mod 2^32 = 0xDC6DAC1F -> (3698158623 * 100) >> 32 = 86
  Random r;
  EXPECT_EQ(r.randomInt(30), 0);
  // The seed moves on even when the draw gives 0, so it has to be checked apart from the result.
  EXPECT_EQ(r.seed(), 1u);
  EXPECT_EQ(r.randomInt(30), 0);
  EXPECT_EQ(r.seed(), 134775814u);
  const int32_t third = r.randomInt(100);
  EXPECT_EQ(r.seed(), 0xDC6DAC1Fu);
  EXPECT_EQ(third, 86);
}

TEST(RandomInt, StaysInRange) {
  Random r;
  for (int i = 0; i < 10000; ++i) {
    const int32_t v = r.randomInt(7);
    ASSERT_GE(v, 0);
    ASSERT_LT(v, 7);
  }
}

TEST(RoundHalfEven, HalvesGoToTheEvenNeighbour) {
  // The pairs tell this rule from its neighbours: rounding halves up would turn 2.5 into 3 and
  // 98.5 into 99, and truncation would turn -2.6 into -2.
  const struct {
    double in;
    int32_t out;
  } cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {-2.5, -2}, {99.5, 100}, {98.5, 98},
               {0.4, 0}, {-3.2, -3}, {-2.6, -3}};
  for (const auto& c : cases) EXPECT_EQ(roundHalfEven(c.in), c.out) << c.in;
}

TEST(RoundHalfEven, OutOfRangeSaturatesAndNanIsZero) {
  EXPECT_EQ(roundHalfEven(std::nan("")), 0);
  // A plain cast of such a value to an integer is undefined in C++, so the limits have to be
  // applied before converting.
  EXPECT_EQ(roundHalfEven(1e300), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(roundHalfEven(-1e300), std::numeric_limits<int32_t>::min());
}

TEST(Distance3, IsEuclidean) {
  // 9 + 16 + 144 = 169, whose root is 13.
  EXPECT_FLOAT_EQ(distance3(0, 0, 0, 3, 4, 12), 13.0f);
  EXPECT_FLOAT_EQ(distance3(1, 1, 1, 1, 1, 1), 0.0f);
}

void expectMatrixNear(const Matrix& a, const Matrix& b, float tol = 1e-5f) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(a.at(i, j), b.at(i, j), tol) << i << "," << j;
}

TEST(Matrix, RotationsFollowThePublishedFormulas) {
  // At 0.7 the sine (about 0.644) and cosine (about 0.765) differ and neither is zero, so a
  // swapped, transposed or wrongly signed entry cannot pass.
  const float a = 0.7f, c = std::cos(a), s = std::sin(a);
  const Matrix x = matrixRotationX(a);
  EXPECT_FLOAT_EQ(x._22, c);
  EXPECT_FLOAT_EQ(x._23, s);
  EXPECT_FLOAT_EQ(x._32, -s);
  EXPECT_FLOAT_EQ(x._33, c);
  EXPECT_FLOAT_EQ(x._11, 1);
  const Matrix y = matrixRotationY(a);
  EXPECT_FLOAT_EQ(y._11, c);
  EXPECT_FLOAT_EQ(y._13, -s);
  EXPECT_FLOAT_EQ(y._31, s);
  EXPECT_FLOAT_EQ(y._33, c);
  const Matrix z = matrixRotationZ(a);
  EXPECT_FLOAT_EQ(z._11, c);
  EXPECT_FLOAT_EQ(z._12, s);
  EXPECT_FLOAT_EQ(z._21, -s);
  EXPECT_FLOAT_EQ(z._22, c);
}

TEST(Matrix, TranslationAndRowVectorMultiplyApplyFirstToLast) {
  const Matrix t = matrixTranslation(1, 2, 3);
  EXPECT_EQ(t.translation().x, 1);
  EXPECT_EQ(t.translation().y, 2);
  EXPECT_EQ(t.translation().z, 3);
  // Scale then translate: the translation row is not scaled.
  Matrix s = matrixIdentity();
  // Only the three axis entries are scaled. _44 stays 1, so a translation multiplied in afterwards
  // keeps its full length.
  s._11 = s._22 = s._33 = 0.1f;
  const Matrix st = matrixMultiply(s, t);
  EXPECT_FLOAT_EQ(st._11, 0.1f);
  EXPECT_FLOAT_EQ(st._41, 1);
  // Translate then scale: the translation is scaled.
  const Matrix ts = matrixMultiply(t, s);
  EXPECT_FLOAT_EQ(ts._41, 0.1f);
  EXPECT_FLOAT_EQ(ts._43, 0.3f);
}

TEST(Matrix, InverseTimesMatrixIsIdentity) {
  const Matrix m = matrixMultiply(
      matrixMultiply(matrixTranslation(3, -2, 7), matrixRotationY(0.4f)), matrixRotationX(-1.1f));
  // Checked on both sides, with a translation and two turns combined so that the rotation part and
  // the translation row both have to be inverted.
  expectMatrixNear(matrixMultiply(matrixInverse(m), m), matrixIdentity());
  expectMatrixNear(matrixMultiply(m, matrixInverse(m)), matrixIdentity());
}

TEST(Matrix, SingularInverseIsIdentity) {
  // A matrix without an inverse gives the identity rather than infinities or NaN from dividing by
  // a zero determinant.
  expectMatrixNear(matrixInverse(Matrix{}), matrixIdentity());
}

TEST(Matrix, PerspectiveFovLH) {
  // The angle is 60 degrees, so ys = 1 / tan(30 degrees), about 1.732, and _11 is about 1.299
  // after dividing by 4/3.
  const float fov = 1.0471976f, aspect = 1024.0f / 768.0f;
  const Matrix p = matrixPerspectiveFovLH(fov, aspect, 0.1f, 2000.0f);
  const float ys = 1.0f / std::tan(fov / 2);
  EXPECT_FLOAT_EQ(p._22, ys);
  EXPECT_FLOAT_EQ(p._11, ys / aspect);
  // With _43 this maps depth to 0 at the near plane and 1 at the far one: at z = 2000, (2000 -
  // 0.1) / 1999.9 = 1. The 1 in _34 copies z into w for the perspective divide.
  EXPECT_FLOAT_EQ(p._33, 2000.0f / 1999.9f);
  EXPECT_FLOAT_EQ(p._34, 1.0f);
  EXPECT_FLOAT_EQ(p._43, -0.1f * 2000.0f / 1999.9f);
  EXPECT_FLOAT_EQ(p._44, 0.0f);
}

}  // namespace
}  // namespace kestrane
