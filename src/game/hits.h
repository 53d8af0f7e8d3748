// What a body does when a segment of the player's vectors touches it.
#pragma once

#include <cstdint>

#include "base/d3dmath.h"

namespace kestrane {

struct World;
struct VectorTip;
class tunit;
class tsubject;

void hitUnitWithSegment(World& w, tunit& unit, const Matrix& segment, int32_t i);
void hitSubjectWithSegment(World& w, tsubject& subject, const Matrix& segment, int32_t i);
// Whether a point touches the duel gunman: the fist's test as well as the segments'.
bool touchesDuelGunman(const World& w, float x, float y, float z);
// The duel gunman (game mode 0), touched by segment i at p of the vector whose tip is `tip`.
void hitDuelGunmanWithSegment(World& w, const Vector3& p, int32_t i, const VectorTip& tip);

}  // namespace kestrane
