// The lit colours of one point light at the eye on a surface 4 ahead that faces it, with the
// material's diffuse colour below: checked on the values the translation sends and on the real
// device's pixels alike.
#pragma once

#include <array>

#include "base/device.h"

namespace kestrane::rtest {

struct PointLightCase {
  const char* what;
  float a0, a1, a2, range, scale;  // attenuation, range, and the world transform's scale
  ColorValue emissive, ambient;    // the material's
  std::array<int, 3> want;
};

inline constexpr ColorValue kPointLitDiffuse{0.5f, 0.25f, 0.75f, 1};
inline constexpr float kPointLitDistance = 4;

inline constexpr ColorValue kNoColour{0, 0, 0, 0};
inline constexpr PointLightCase kPointLightCases[] = {
    {"plain", 1, 0, 0, 100, 1, kNoColour, kNoColour, {128, 64, 191}},
    {"constant attenuation halves", 2, 0, 0, 100, 1, kNoColour, kNoColour, {64, 32, 96}},
    {"linear attenuation", 0, 0.5f, 0, 100, 1, kNoColour, kNoColour, {64, 32, 96}},  // d = 4
    {"quadratic attenuation", 0, 0, 0.125f, 100, 1, kNoColour, kNoColour, {64, 32, 96}},
    {"beyond range: emissive only", 1, 0, 0, 3, 1, {0.2f, 0.2f, 0.2f, 1}, kNoColour, {51, 51, 51}},
    {"light ambient times material ambient",
     1,
     0,
     0,
     100,
     1,
     kNoColour,
     {0.5f, 0, 0, 1},
     {255, 64, 191}},
    // A world transform that shrinks the surface lengthens its normal: the light doubles.
    {"scaled normals are not renormalised",
     1,
     0,
     0,
     100,
     0.5f,
     kNoColour,
     kNoColour,
     {255, 128, 255}},
};

}  // namespace kestrane::rtest
