// The player's fist and two vectors: lengths, placement, hit tests, drawing, and their record in
// the outgoing state block.
#pragma once

#include "common/d3dmath.h"

namespace kestrane {

struct World;

void advanceVectorCharge(World& w);
void updatePlayerHand(World& w);
void updatePlayerVectors(World& w);

}  // namespace kestrane
