// The player's fist and two vectors: lengths, placement, hit tests, drawing, and their record in
// the outgoing state block.
#pragma once

namespace kestrane {

struct World;

void advanceVectorCharge(World& w);
void updatePlayerHand(World& w);
void updatePlayerVectors(World& w);
// What every hit on the player does to both vectors: half their length, less six.
void collapsePlayerVectors(World& w);

}  // namespace kestrane
