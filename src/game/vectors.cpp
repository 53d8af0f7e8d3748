#include "game/vectors.h"
#include "app/world.h"

namespace kestrane {

void advanceVectorCharge(World&) {}
void updatePlayerHand(World&) {}
void updatePlayerVectors(World&) {}

}  // namespace kestrane
