#include "game/rival.h"
#include "app/world.h"

namespace kestrane {

void updateRival(World&, tveyrin&) {}
void growRivalVector(World&, tveyrin&, int32_t) {}
void drawRivalVector(World&, tveyrin&, int32_t, int32_t) {}
void rivalHitsPlayer(World&, tveyrin&, int32_t) {}

}  // namespace kestrane
