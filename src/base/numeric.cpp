/*
 * Holds the shared distance, rounding and random-number arithmetic; only the generator carries
 * state between calls.
 */
#include "base/numeric.h"

#include <cmath>
#include <limits>

namespace kestrane {

float distance3(float x1, float y1, float z1, float x2, float y2, float z2) {
  const long double dx = static_cast<long double>(x1) - x2;
  const long double dy = static_cast<long double>(y1) - y2;
  const long double dz = static_cast<long double>(z1) - z2;
  return static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
}

int32_t roundHalfEven(double value) {
  if (std::isnan(value)) return 0;
  // Under the default rounding mode 2.5 gives 2 and 3.5 gives 4.
  const double r = std::nearbyint(value);
  // Limits are tested before the cast, which is undefined outside int32.
  if (r >= static_cast<double>(std::numeric_limits<int32_t>::max()))
    return std::numeric_limits<int32_t>::max();
  if (r <= static_cast<double>(std::numeric_limits<int32_t>::min()))
    return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(r);
}

int32_t Random::randomInt(int32_t n) {
  seed_ = seed_ * 134775813u + 1u;
  // For positive n the result lies in 0..n-1. From seed 0 with n = 100, the first two draws are 0
  // and 3.
  return static_cast<int32_t>((static_cast<uint64_t>(seed_) * static_cast<uint32_t>(n)) >> 32);
}

}  // namespace kestrane
