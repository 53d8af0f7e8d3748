// Small numeric helpers every subsystem shares.
#pragma once

#include <cstdint>

namespace kestrane {

// The game's own angle conventions: degrees become radians by dividing by 57, and a half turn
// is 3.14. They are part of how the game moves and must not be "corrected" to pi.
inline constexpr double kDegreesPerRadian = 57.0;
inline constexpr double kHalfTurn = 3.14;
inline constexpr double kQuarterTurn = 1.57;

// Euclidean distance of two points, worked out in extended precision.
float distance3(float x1, float y1, float z1, float x2, float y2, float z2);

// Nearest integer, halves to the even neighbour. Values outside int32 saturate and NaN gives 0,
// so a runaway number never becomes undefined behaviour.
int32_t roundHalfEven(double value);

// The program-wide linear congruential generator: seed := seed * 134775813 + 1 (mod 2^32), and
// the result is the high 32 bits of seed * n. Every run draws the same sequence from seed 0.
class Random {
 public:
  int32_t randomInt(int32_t n);
  uint32_t seed() const { return seed_; }
  // Puts the sequence back where it stood (a demo starts from the seed it recorded).
  void setSeed(uint32_t seed) { seed_ = seed; }

 private:
  uint32_t seed_ = 0;
};

}  // namespace kestrane
