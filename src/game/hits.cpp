#include "game/hits.h"
#include "app/world.h"

namespace kestrane {

void hitUnitWithSegment(World&, tunit&, const Matrix&, int32_t) {}
void hitSubjectWithSegment(World&, tsubject&, const Matrix&, int32_t) {}

}  // namespace kestrane
