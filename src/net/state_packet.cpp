#include "net/state_packet.h"

namespace kestrane {


StateBlock encodeState(const StatePacket&) { return StateBlock{}; }
StatePacket decodeState(const StateBlock&) { return StatePacket{}; }
void setSenderHealth(StateBlock& block, int32_t health) { const uint32_t v = static_cast<uint32_t>(health); for (int b = 0; b < 4; ++b) block[8 + b] = static_cast<uint8_t>(v >> (8 * b)); }

}  // namespace kestrane
