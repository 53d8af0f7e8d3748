// The state block exchanged with a network peer: 1492 bytes, little-endian, fixed layout.
#pragma once

#include <cstdint>

#include "base/state_block.h"

namespace kestrane {

struct World;

// Byte by byte, so the layout holds on any compiler.
StateBlock encodeState(const StatePacket& packet);
StatePacket decodeState(const StateBlock& block);
// The sender's own pose and health, written into w.statePacket just before each send: the world
// position (the negated player record), both angles, the heading in radians and the health to
// the nearest integer.
void fillPoseAndHealth(World& w);
// Rewrites only the senderHealth field of a block.
void setSenderHealth(StateBlock& block, int32_t health);
// Reads only the senderHealth field of a block.
int32_t senderHealthOf(const StateBlock& block);

}  // namespace kestrane
