// What a body does when a segment of the player's vectors touches it.
#pragma once

#include <cstdint>

#include "base/d3dmath.h"

namespace kestrane {

struct World;
class tunit;
class tsubject;

void hitUnitWithSegment(World& w, tunit& unit, const Matrix& segment, int32_t i);
void hitSubjectWithSegment(World& w, tsubject& subject, const Matrix& segment, int32_t i);

}  // namespace kestrane
